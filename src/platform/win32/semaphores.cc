// Named mutex semaphores on Win32 named mutexes.
//
// \SEM32\KVO.SEM becomes the mutex Global\/SEM32/KVO.SEM, followed by the
// text of KVO_SEM_DIR when that is set (so that tests keep their copies
// apart); a mutex name holds no backslash after its namespace, so every
// backslash becomes a slash. The system keeps a mutex while any handle to it
// is open and hands an abandoned one (its owner ended holding it) to the next
// waiter with WAIT_ABANDONED: that is "owner died".
#include "platform/semaphores.h"

#include "platform/files.h"
#include "platform/win32/path.h"

#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Slot {
    HANDLE Mutex; // null when free
    unsigned OwnCount;
};

Slot Slots[16] = {};

Slot* SlotOf(HMTX handle) {
    if (handle == 0 || handle > sizeof Slots / sizeof Slots[0]) {
        return nullptr;
    }
    Slot* slot = &Slots[handle - 1];
    return slot->Mutex != nullptr ? slot : nullptr;
}

HMTX FreeHandle() {
    for (HMTX index = 0; index < sizeof Slots / sizeof Slots[0]; ++index) {
        if (Slots[index].Mutex == nullptr) {
            return index + 1;
        }
    }
    return 0;
}

void AppendSlashed(wchar_t* name, std::size_t* used, std::size_t count, const char* text) {
    for (; *text != 0 && *used + 1 < count; ++text) {
        name[(*used)++] =
            *text == '\\' ? L'/' : static_cast<wchar_t>(static_cast<unsigned char>(*text));
    }
    name[*used] = 0;
}

APIRET MutexName(const char* name, wchar_t* mutex, std::size_t count) {
    static const char prefix[] = "\\SEM32\\";
    // The rest is file-name-like, as in the original's name space.
    if (name == nullptr || _strnicmp(name, prefix, sizeof prefix - 1) != 0 ||
        name[sizeof prefix - 1] == 0 || std::strchr(name + sizeof prefix - 1, '/') != nullptr) {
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

} // namespace

APIRET DosCreateMutexSem(const char* name, HMTX* handle, APIULONG attributes, int initiallyOwned) {
    (void)attributes;
    if (handle == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    wchar_t mutex[MAX_PATH + 1];
    if (APIRET result = MutexName(name, mutex, sizeof mutex / sizeof mutex[0])) {
        return result;
    }
    HMTX fresh = FreeHandle();
    if (fresh == 0) {
        return ERROR_TOO_MANY_SEMAPHORES;
    }
    HANDLE created = CreateMutexW(nullptr, initiallyOwned ? TRUE : FALSE, mutex);
    if (created == nullptr) {
        return GetLastError();
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(created); // it is another's, and this caller does not own it
        return DOS_ERROR_DUPLICATE_NAME;
    }
    Slots[fresh - 1] = {created, initiallyOwned ? 1u : 0u};
    *handle = fresh;
    return DOS_NO_ERROR;
}

APIRET DosOpenMutexSem(const char* name, HMTX* handle) {
    if (handle == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    wchar_t mutex[MAX_PATH + 1];
    if (APIRET result = MutexName(name, mutex, sizeof mutex / sizeof mutex[0])) {
        return result;
    }
    HMTX fresh = FreeHandle();
    if (fresh == 0) {
        return ERROR_TOO_MANY_SEMAPHORES;
    }
    HANDLE opened = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, mutex);
    if (opened == nullptr) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? APIRET{DOS_ERROR_SEM_NOT_FOUND} : APIRET{error};
    }
    Slots[fresh - 1] = {opened, 0};
    *handle = fresh;
    return DOS_NO_ERROR;
}

APIRET DosRequestMutexSem(HMTX handle, APIULONG timeout) {
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return DOS_ERROR_INVALID_HANDLE;
    }
    if (slot->OwnCount > 0) {
        ++slot->OwnCount;
        return DOS_NO_ERROR;
    }
    DWORD waited =
        WaitForSingleObject(slot->Mutex, timeout == SEM_INDEFINITE_WAIT ? INFINITE : timeout);
    switch (waited) {
    case WAIT_OBJECT_0:
        slot->OwnCount = 1;
        return DOS_NO_ERROR;
    case WAIT_ABANDONED:
        // Told once: the ownership handed over with the news is given up, so
        // the caller owns nothing and the next waiter gets a sound mutex.
        ReleaseMutex(slot->Mutex);
        return DOS_ERROR_SEM_OWNER_DIED;
    case WAIT_TIMEOUT:
        return DOS_ERROR_TIMEOUT;
    default:
        return GetLastError();
    }
}

APIRET DosReleaseMutexSem(HMTX handle) {
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return DOS_ERROR_INVALID_HANDLE;
    }
    if (slot->OwnCount == 0) {
        return DOS_ERROR_NOT_OWNER;
    }
    if (--slot->OwnCount == 0 && !ReleaseMutex(slot->Mutex)) {
        return GetLastError();
    }
    return DOS_NO_ERROR;
}

int OthersHaveMutexSemOpen(HMTX handle) {
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return 1;
    }
    // The system counts the handles to the mutex, of every process; this one
    // is ours. Unknown counts as someone.
    PUBLIC_OBJECT_BASIC_INFORMATION information = {};
    ULONG got = 0;
    if (NtQueryObject(slot->Mutex, ObjectBasicInformation, &information, sizeof information,
                      &got) != 0) {
        return 1;
    }
    return information.HandleCount != 1;
}

APIRET DosCloseMutexSem(HMTX handle) {
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return DOS_ERROR_INVALID_HANDLE;
    }
    if (slot->OwnCount > 0) {
        return DOS_ERROR_SEM_BUSY;
    }
    CloseHandle(slot->Mutex);
    slot->Mutex = nullptr;
    return DOS_NO_ERROR;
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
