/*
 * Keeps the fake clock's settings in variables that the Fake source reads at each call, so a new
 * setting takes effect at once. SystemClock changes the source alone: the settings stay as they
 * were.
 */
#include "fake_clock.h"

#include "platform/clock.h"

namespace {

unsigned Weekday = 3;
std::uint32_t Count = 1;
bool CounterFails = false;
bool Counting = false;

APIRET FakeDateTime(DATETIME* dateTime) {
    *dateTime = DATETIME{};
    dateTime->weekday = static_cast<unsigned char>(Weekday);
    return 0;
}

APIRET FakeMsCount(APIULONG* count) {
    if (CounterFails) {
        return 1;
    }
    *count = Counting ? Count++ : Count;
    return 0;
}

const ClockSource Fake = {FakeDateTime, FakeMsCount};

} // namespace

void FakeWeekday(unsigned weekday) {
    Weekday = weekday;
    ClockSetSource(&Fake);
}

void FakeCounter(std::uint32_t count) {
    Count = count;
    CounterFails = false;
    Counting = false;
    ClockSetSource(&Fake);
}

void FakeCounterCounting(std::uint32_t start) {
    FakeCounter(start);
    // FakeCounter clears Counting, so it is set after that call. From start 5 the readings are 5,
    // 6, 7.
    Counting = true;
}

void FakeCounterFails() {
    CounterFails = true;
    ClockSetSource(&Fake);
}

void SystemClock() {
    ClockSetSource(nullptr);
}
