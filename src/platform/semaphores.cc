// The handles of the named mutex semaphores, the form of their names and the
// levels of ownership, the same on every system; what the system holds is the
// system layer's (native_semaphore.h).
#include "platform/semaphores.h"

#include "platform/native_semaphore.h"

#include <cstring>

namespace {

// One handle's state. OwnCount counts this handle's nested requests, while the system's semaphore
// is acquired just once for them; Used tells a live slot from a free one.
struct Slot {
    NativeSemaphore Native;
    unsigned OwnCount;
    int Used;
};

// A handle is its slot's index plus one: 0 is no handle.
Slot Slots[16] = {};

// Zero, a number above 16 and a handle whose slot is free all give null, so callers test the
// result before touching the slot.
Slot* SlotOf(HMTX handle) {
    if (handle == 0 || handle > sizeof Slots / sizeof Slots[0]) {
        return nullptr;
    }
    Slot* slot = &Slots[handle - 1];
    return slot->Used ? slot : nullptr;
}

// Takes the lowest free slot without reserving it: Used stays 0 until Fill, so a create or open
// that fails in the system layer has nothing to undo here. A closed handle's number is given out
// again.
HMTX FreeHandle() {
    for (HMTX index = 0; index < sizeof Slots / sizeof Slots[0]; ++index) {
        if (!Slots[index].Used) {
            return index + 1;
        }
    }
    return 0;
}

char Lower(char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

// The checks that every new handle passes; its slot on success.
APIRET NewSlot(const char* name, HMTX* handle, HMTX* fresh) {
    if (handle == nullptr) {
        return DOS_ERROR_INVALID_PARAMETER;
    }
    if (SemaphoreNameRest(name) == nullptr) {
        return DOS_ERROR_INVALID_NAME;
    }
    *fresh = FreeHandle();
    return *fresh == 0 ? APIRET{DOS_ERROR_TOO_MANY_SEMAPHORES} : APIRET{DOS_NO_ERROR};
}

void Fill(HMTX fresh, const NativeSemaphore& native, unsigned owned, HMTX* handle) {
    Slots[fresh - 1] = {native, owned, 1};
    *handle = fresh;
}

} // namespace

const char* SemaphoreNameRest(const char* name) {
    static const char prefix[] = "\\sem32\\";
    if (name == nullptr) {
        return nullptr;
    }
    // Stops before prefix's terminator: 8 bytes with it, 7 compared. A shorter name differs at its
    // own terminator, so nothing past its end is read.
    for (std::size_t at = 0; at + 1 < sizeof prefix; ++at) {
        if (Lower(name[at]) != prefix[at]) {
            return nullptr;
        }
    }
    const char* rest = name + sizeof prefix - 1;
    // \Sem32\QUEUE gives QUEUE; the bare prefix and a rest with a forward slash give null.
    return rest[0] != 0 && std::strchr(rest, '/') == nullptr ? rest : nullptr;
}

APIRET DosCreateMutexSem(const char* name, HMTX* handle, APIULONG attributes, int initiallyOwned) {
    (void)attributes;
    HMTX fresh = 0;
    if (APIRET result = NewSlot(name, handle, &fresh)) {
        return result;
    }
    NativeSemaphore made = {};
    if (APIRET result = NativeCreateSemaphore(name, initiallyOwned, &made)) {
        return result;
    }
    Fill(fresh, made, initiallyOwned ? 1u : 0u, handle);
    return DOS_NO_ERROR;
}

APIRET DosOpenMutexSem(const char* name, HMTX* handle) {
    HMTX fresh = 0;
    if (APIRET result = NewSlot(name, handle, &fresh)) {
        return result;
    }
    NativeSemaphore opened = {};
    if (APIRET result = NativeOpenSemaphore(name, &opened)) {
        return result;
    }
    Fill(fresh, opened, 0, handle);
    return DOS_NO_ERROR;
}

APIRET DosRequestMutexSem(HMTX handle, APIULONG timeout) {
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return DOS_ERROR_INVALID_HANDLE;
    }
    // An owner asking again gets another level at once, without the system and whatever the
    // timeout.
    if (slot->OwnCount > 0) {
        ++slot->OwnCount;
        return DOS_NO_ERROR;
    }
    APIRET result = NativeAcquireSemaphore(&slot->Native, timeout);
    // Any other result, the death of the last owner included, leaves the count at 0, so the caller
    // must request again before it owns anything.
    if (result == DOS_NO_ERROR) {
        slot->OwnCount = 1;
    }
    return result;
}

APIRET DosReleaseMutexSem(HMTX handle) {
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return DOS_ERROR_INVALID_HANDLE;
    }
    if (slot->OwnCount == 0) {
        return DOS_ERROR_NOT_OWNER;
    }
    // After two requests the first release only lowers the count from 2 to 1; the second brings it
    // to 0 and lets the system's semaphore go.
    return --slot->OwnCount == 0 ? NativeReleaseSemaphore(&slot->Native) : APIRET{DOS_NO_ERROR};
}

int OthersHaveMutexSemOpen(HMTX handle) {
    Slot* slot = SlotOf(handle);
    return slot == nullptr || NativeOthersHaveSemaphore(&slot->Native);
}

APIRET DosCloseMutexSem(HMTX handle) {
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return DOS_ERROR_INVALID_HANDLE;
    }
    if (slot->OwnCount > 0) {
        return DOS_ERROR_SEM_BUSY;
    }
    NativeCloseSemaphore(&slot->Native);
    slot->Used = 0;
    return DOS_NO_ERROR;
}

void PlatformAbandonMutexSem(HMTX handle) {
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return;
    }
    // The system drops what the handle held as it would at the process's end.
    NativeCloseSemaphore(&slot->Native);
    // OwnCount may still be above 0 here; Fill sets it afresh when the slot is reused.
    slot->Used = 0;
}
