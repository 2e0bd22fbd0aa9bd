// Replaces the platform's clock and millisecond counter in unit tests.
#pragma once

#include <cstdint>

// The weekday that the date service reports from now on.
void FakeWeekday(unsigned weekday);
// The counter's value, or a failing counter.
void FakeCounter(std::uint32_t count);
void FakeCounterFails();
// A counter that goes up by one at every reading, from start.
void FakeCounterCounting(std::uint32_t start);
// Back to the system's own clock.
void SystemClock();
