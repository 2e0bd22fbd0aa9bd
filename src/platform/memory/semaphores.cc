// Named mutex semaphores in one process: a table of the names that handles
// hold. No other process can hold one, so nothing is ever waited for: a
// request that would wait ends at once with the timeout, and no owner ever
// dies.
#include "platform/native_semaphore.h"

#include <cstdio>
#include <cstring>

namespace {

enum : std::size_t { HOLDERS = 16, NAME_SIZE = 256 };

struct Holder {
    int Used;
    int Owns;
    char Rest[NAME_SIZE]; // the name after "\SEM32\"
};

Holder Holders[HOLDERS];

Holder* HolderOf(const NativeSemaphore* semaphore) {
    return &Holders[static_cast<std::size_t>(semaphore->Handle)];
}

// A holder of the name other than skip, that owns it with owning; null when none.
const Holder* OtherHolder(const char* rest, const Holder* skip, int owning) {
    for (const Holder& holder : Holders) {
        if (holder.Used && &holder != skip && (!owning || holder.Owns) &&
            std::strcmp(holder.Rest, rest) == 0) {
            return &holder;
        }
    }
    return nullptr;
}

APIRET Hold(const char* rest, int owned, NativeSemaphore* semaphore) {
    if (std::strlen(rest) >= NAME_SIZE) {
        return DOS_ERROR_INVALID_NAME;
    }
    for (std::size_t index = 0; index < HOLDERS; ++index) {
        Holder& holder = Holders[index];
        if (!holder.Used) {
            holder.Used = 1;
            holder.Owns = owned;
            std::strcpy(holder.Rest, rest);
            *semaphore = {static_cast<std::intptr_t>(index), 1};
            return DOS_NO_ERROR;
        }
    }
    return DOS_ERROR_TOO_MANY_SEMAPHORES;
}

} // namespace

APIRET NativeCreateSemaphore(const char* name, int owned, NativeSemaphore* made) {
    const char* rest = SemaphoreNameRest(name);
    if (OtherHolder(rest, nullptr, 0) != nullptr) {
        return DOS_ERROR_DUPLICATE_NAME;
    }
    return Hold(rest, owned, made);
}

APIRET NativeOpenSemaphore(const char* name, NativeSemaphore* opened) {
    const char* rest = SemaphoreNameRest(name);
    if (OtherHolder(rest, nullptr, 0) == nullptr) {
        return DOS_ERROR_SEM_NOT_FOUND;
    }
    return Hold(rest, 0, opened);
}

APIRET NativeAcquireSemaphore(NativeSemaphore* semaphore, APIULONG timeout) {
    (void)timeout;
    Holder* holder = HolderOf(semaphore);
    if (OtherHolder(holder->Rest, holder, 1) != nullptr) {
        return DOS_ERROR_TIMEOUT; // owned through another handle, which nothing releases meanwhile
    }
    holder->Owns = 1;
    return DOS_NO_ERROR;
}

APIRET NativeReleaseSemaphore(NativeSemaphore* semaphore) {
    HolderOf(semaphore)->Owns = 0;
    return DOS_NO_ERROR;
}

int NativeOthersHaveSemaphore(const NativeSemaphore* semaphore) {
    const Holder* holder = HolderOf(semaphore);
    return OtherHolder(holder->Rest, holder, 0) != nullptr;
}

void NativeCloseSemaphore(NativeSemaphore* semaphore) {
    HolderOf(semaphore)->Used = 0;
    semaphore->Handle = -1;
}

void PlatformSemaphorePlace(const char* name, char* place, std::size_t size) {
    std::snprintf(place, size, "semaphore %s in memory", name != nullptr ? name : "");
}

const char* PlatformSemaphoreErrorText(APIRET code) {
    switch (code) {
    case DOS_ERROR_INVALID_PARAMETER:
        return "Invalid parameter";
    case DOS_ERROR_TOO_MANY_SEMAPHORES:
        return "Too many semaphores open in this process";
    case DOS_ERROR_INVALID_NAME:
        return "Invalid semaphore name";
    case DOS_ERROR_INVALID_HANDLE:
        return "Invalid semaphore handle";
    default:
        return std::strerror(static_cast<int>(code));
    }
}
