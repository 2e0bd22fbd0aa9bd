// Named mutex semaphores on Win32 named mutexes.
//
// \SEM32\KVO.SEM becomes the mutex Global\/SEM32/KVO.SEM, followed by the
// text of KVO_SEM_DIR when that is set (so that tests keep their copies
// apart); a mutex name holds no backslash after its namespace, so every
// backslash becomes a slash. The system keeps a mutex while any handle to it
// is open and hands an abandoned one (its owner ended holding it) to the next
// waiter with WAIT_ABANDONED: that is "owner died".
#include "platform/native_semaphore.h"

#include "platform/files.h"
#include "platform/win32/path.h"
#include "platform/win32/system_calls.h"

#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void AppendSlashed(wchar_t* name, std::size_t* used, std::size_t count, const char* text) {
    for (; *text != 0 && *used + 1 < count; ++text) {
        name[(*used)++] =
            *text == '\\' ? L'/' : static_cast<wchar_t>(static_cast<unsigned char>(*text));
    }
    name[*used] = 0;
}

APIRET MutexName(const char* name, wchar_t* mutex, std::size_t count) {
    if (SemaphoreNameRest(name) == nullptr) {
        return DOS_ERROR_INVALID_NAME;
    }
    const char* directory = std::getenv("KVO_SEM_DIR");
    std::size_t needed =
        7 + std::strlen(name) + (directory != nullptr ? std::strlen(directory) : 0);
    if (needed + 1 > count || needed > MAX_PATH) {
        return DOS_ERROR_INVALID_NAME;
    }
    std::size_t used = 0;
    AppendSlashed(mutex, &used, count, "Global");
    mutex[used++] = L'\\';
    AppendSlashed(mutex, &used, count, name);
    if (directory != nullptr) {
        AppendSlashed(mutex, &used, count, directory);
    }
    return DOS_NO_ERROR;
}

HANDLE MutexOf(const NativeSemaphore* semaphore) {
    return reinterpret_cast<HANDLE>(semaphore->Handle);
}

} // namespace

APIRET NativeCreateSemaphore(const char* name, int owned, NativeSemaphore* made) {
    wchar_t mutex[MAX_PATH + 1];
    if (APIRET result = MutexName(name, mutex, sizeof mutex / sizeof mutex[0])) {
        return result;
    }
    HANDLE created = Sys.CreateMutexW(nullptr, owned ? TRUE : FALSE, mutex);
    if (created == nullptr) {
        return GetLastError();
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        Sys.CloseHandle(created); // it is another's, and this caller does not own it
        return DOS_ERROR_DUPLICATE_NAME;
    }
    *made = {reinterpret_cast<std::intptr_t>(created), 1};
    return DOS_NO_ERROR;
}

APIRET NativeOpenSemaphore(const char* name, NativeSemaphore* opened) {
    wchar_t mutex[MAX_PATH + 1];
    if (APIRET result = MutexName(name, mutex, sizeof mutex / sizeof mutex[0])) {
        return result;
    }
    HANDLE handle = Sys.OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, mutex);
    if (handle == nullptr) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? APIRET{DOS_ERROR_SEM_NOT_FOUND} : APIRET{error};
    }
    *opened = {reinterpret_cast<std::intptr_t>(handle), 1};
    return DOS_NO_ERROR;
}

APIRET NativeAcquireSemaphore(NativeSemaphore* semaphore, APIULONG timeout) {
    HANDLE mutex = MutexOf(semaphore);
    switch (Sys.WaitForSingleObject(mutex, timeout == SEM_INDEFINITE_WAIT ? INFINITE : timeout)) {
    case WAIT_OBJECT_0:
        return DOS_NO_ERROR;
    case WAIT_ABANDONED:
        // Told once: the ownership handed over with the news is given up, so
        // the caller owns nothing and the next waiter gets a sound mutex.
        Sys.ReleaseMutex(mutex);
        return DOS_ERROR_SEM_OWNER_DIED;
    case WAIT_TIMEOUT:
        return DOS_ERROR_TIMEOUT;
    default:
        return GetLastError();
    }
}

APIRET NativeReleaseSemaphore(NativeSemaphore* semaphore) {
    return Sys.ReleaseMutex(MutexOf(semaphore)) ? APIRET{DOS_NO_ERROR} : APIRET{GetLastError()};
}

int NativeOthersHaveSemaphore(const NativeSemaphore* semaphore) {
    // The system counts the handles to the mutex, of every process; this one
    // is ours. Unknown counts as someone.
    PUBLIC_OBJECT_BASIC_INFORMATION information = {};
    ULONG got = 0;
    if (Sys.NtQueryObject(MutexOf(semaphore), ObjectBasicInformation, &information,
                          sizeof information, &got) != 0) {
        return 1;
    }
    return information.HandleCount != 1;
}

void NativeCloseSemaphore(NativeSemaphore* semaphore) {
    Sys.CloseHandle(MutexOf(semaphore));
    semaphore->Handle = 0;
}

void PlatformSemaphorePlace(const char* name, char* place, std::size_t size) {
    wchar_t mutex[MAX_PATH + 1];
    char narrow[3 * MAX_PATH + 1];
    if (MutexName(name, mutex, sizeof mutex / sizeof mutex[0]) != 0 ||
        NarrowPath(mutex, narrow, sizeof narrow) != 0) {
        std::snprintf(place, size, "mutex of %s", name != nullptr ? name : "");
        return;
    }
    std::snprintf(place, size, "mutex %s", narrow);
}

const char* PlatformSemaphoreErrorText(APIRET code) {
    return PlatformErrorText(code); // the services return the system's own codes
}
