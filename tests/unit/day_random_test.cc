// Day codes from the date service and random names from the counter.
#include "address/day_code.h"
#include "address/random_name.h"
#include "console_capture.h"
#include "fake_clock.h"
#include "scratch.h"
#include "test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

namespace {

// Runs the day code and random name functions on a faked clock, so that their results are fixed.
// Day and Random each set the fake value first and then call the function under test, which makes
// every call independent of the one before. The fake outlives a test, so TearDown puts the system
// clock back for whatever runs next. One test uses the real clock instead and changes TZ around
// the call.
class ClockTest : public testing::Test {
  protected:
    void TearDown() override {
        SystemClock();
    }
};

std::string Day(unsigned weekday, int* found = nullptr) {
    FakeWeekday(weekday);
    // Filled beforehand, so a string can be returned even if a failed call writes nothing.
    char code[DAY_CODE_SIZE + 1] = "??";
    int done = GetDayCode(code);
    if (found != nullptr) {
        *found = done;
    }
    return code;
}

std::string Random(std::uint32_t count) {
    FakeCounter(count);
    char name[RANDOM_NAME_SIZE];
    GetRandomName(name);
    return name;
}

using GetDayCodeTest = ClockTest;

TEST_F(GetDayCodeTest, EveryWeekdayHasItsCode) {
    const char* codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    for (unsigned weekday = 0; weekday < 7; ++weekday) {
        EXPECT_EQ(codes[weekday], Day(weekday));
    }
}

TEST_F(GetDayCodeTest, WeekdayOutOfRangeEndsTheRun) {
    for (unsigned weekday : {7u, 200u}) {
        ConsoleCapture console;
        // Starts at 1, so the 0 expected below has to come from the call.
        int found = 1;
        Day(weekday, &found);
        EXPECT_EQ(0, found);
        EXPECT_EQ("", console.Out());
        EXPECT_EQ("Computer Date/Timer Error\a\n", console.Err());
    }
}

TEST_F(GetDayCodeTest, SystemClockGivesTheLocalWeekday) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows process keeps the time zone it started with; the end-to-end date "
                    "test runs kvo.exe under another TZ";
#else
    // Under a TZ whose date is not UTC's, only the local weekday passes.
    OtherDay other = DayAwayFromUtc();
    // If both days had the same code, a result in UTC would pass unnoticed. Stopping here is still
    // free of cleanup, as TZ has not been touched.
    ASSERT_NE(other.UtcCode, other.Code);
    const char* inherited = std::getenv("TZ");
    // Copied because the setenv below may invalidate the pointer from getenv.
    std::string saved = inherited != nullptr ? inherited : "";
    setenv("TZ", other.Tz.c_str(), 1);
    tzset();
    SystemClock();
    char code[DAY_CODE_SIZE + 1];
    int found = GetDayCode(code);
    // TZ unset and TZ empty are different states, so each is restored as it was.
    if (inherited != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(1, found);
    EXPECT_EQ(other.Code, std::string(code)) << "TZ=" << other.Tz;
#endif
}

using GetRandomNameTest = ClockTest;

// The edges named below fit draw * 10 / 32767 rounded down: 294900 / 32767 is just under 9 and
// 229370 / 32767 just over 7. The draw 32767 would give 10 and has to be held at 9 to stay one
// digit.
TEST_F(GetRandomNameTest, WorkedSeeds) {
    EXPECT_EQ("51359172", Random(1));
    EXPECT_EQ("90583931", Random(3203)); // holds the draw 32767, which gives 9
    // Holds the draws 29490, the last that gives 8, and 22937, the first that gives 7.
    EXPECT_EQ("49984517", Random(31951));
}

TEST_F(GetRandomNameTest, SameCounterSameDigits) {
    EXPECT_EQ(Random(123456789), Random(123456789));
    EXPECT_NE(Random(123456789), Random(123456790));
}

TEST_F(GetRandomNameTest, FailedCounterSeedsWithOne) {
    FakeCounterFails();
    char name[RANDOM_NAME_SIZE];
    GetRandomName(name);
    EXPECT_STREQ("51359172", name);
    // The second name equals the first because the call seeds afresh instead of going on in the
    // sequence.
    GetRandomName(name);
    EXPECT_STREQ("51359172", name);
}

TEST_F(GetRandomNameTest, EightDigitsAndEveryDigitReachable) {
    std::set<char> seen;
    for (std::uint32_t count : {0u, 1u, 2u, 77u, 4096u, 65535u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::string name = Random(count);
        ASSERT_EQ(8u, name.size());
        for (char digit : name) {
            ASSERT_TRUE(digit >= '0' && digit <= '9') << name;
        }
    }
    // Stops once all ten digits have been seen. The counters are fixed, so the outcome is the same
    // on every run.
    for (std::uint32_t count = 0; count < 50 && seen.size() < 10; ++count) {
        for (char digit : Random(count)) {
            seen.insert(digit);
        }
    }
    EXPECT_EQ(10u, seen.size());
}

} // namespace
