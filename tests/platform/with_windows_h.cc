// The portable platform headers beside windows.h, as a Windows platform layer
// includes them: no type or name of theirs may clash with the system's.
#include <windows.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/semaphores.h"
#include "platform/system_clock.h"
#include "platform/system_console.h"
#include "platform/types.h"

// The constants keep their values whatever windows.h defines.
static_assert(DOS_NO_ERROR == 0 && DOS_ERROR_INVALID_HANDLE == 6 && DOS_ERROR_TIMEOUT == 640);
static_assert(sizeof(APIRET) == 4 && sizeof(APIULONG) == 4);
static_assert(sizeof(PlatformFile{}.Native) >= sizeof(HANDLE));
