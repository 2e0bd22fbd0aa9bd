// The readable units of --check's lines: sizes and ages at their edges.
#include "console_capture.h"
#include "run/check_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

template <typename Value> std::string Said(void (*say)(Value), Value value) {
    ConsoleCapture console;
    say(value);
    return console.Out();
}

TEST(CheckReport, SizesInReadableUnits) {
    const struct {
        std::uint64_t Bytes;
        const char* Shown;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1.0 KiB"},
        {1126, "1.1 KiB"},    // 1.0996 rounds up
        {1048575, "1.0 MiB"}, // 1023.999 KiB would show as 1024.0 KiB
        {1258291, "1.2 MiB"}, // the README's example
        {10239 * 1024 + 1023, "10.0 MiB"},
        {1073741824, "1.0 GiB"},
        {UINT64_MAX, "16.0 EiB"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.Shown, Said(SaySize, each.Bytes)) << each.Bytes;
    }
}

TEST(CheckReport, AgesRoundedDown) {
    const struct {
        std::int64_t Seconds;
        const char* Shown;
    } cases[] = {
        {-5, "0 minutes"}, // a time in the future: nothing has waited
        {59, "0 minutes"},    {60, "1 minute"},
        {3599, "59 minutes"}, {3600, "1 hour"},
        {7200, "2 hours"},    {86399, "23 hours"},
        {86400, "1 day"},     {12 * 86400 + 86399, "12 days"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.Shown, Said(SayAge, each.Seconds)) << each.Seconds;
    }
}

} // namespace
