// What each platform layer gives the clock service: its system's own clock
// and counter. The service itself, and the seam through which tests replace
// them, are the same on every platform (platform/clock.cc).
#pragma once

#include "platform/clock.h"

extern const ClockSource PlatformSystemClock;
