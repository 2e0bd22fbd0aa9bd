/*
 * Looks up users and groups in the system's databases and switches the process to a given user.
 * Lookups by name and by number both end in FromEntry, which fills the PlatformUser or tells an
 * unknown user from a failed lookup by errno; errno is therefore cleared just before each of them.
 * Where no name can be had, the number stands in its place as text.
 */
#include "platform/user_switch.h"

#include "platform/posix/path.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A 32-bit id needs up to 11 bytes, ten digits and the ending zero; a smaller buffer gets a cut
// number.
void Number(std::uint32_t id, char* text, std::size_t size) {
    std::snprintf(text, size, "%lu", static_cast<unsigned long>(id));
}

// Copies a database name that fits, else writes the number.
void NameOr(const char* found, std::uint32_t id, char* name, std::size_t size) {
    // Strictly less, to leave room for the ending zero: with a size of 32, a name of 31 characters
    // is copied and one of 32 becomes the number.
    if (found != nullptr && std::strlen(found) < size) {
        std::memcpy(name, found, std::strlen(found) + 1);
    } else {
        Number(id, name, size);
    }
}

UserFound FromEntry(const passwd* entry, PlatformUser* user, APIRET* code) {
    *code = 0;
    if (entry == nullptr) {
        // These say that there is no such user; any other code is a failure.
        if (errno == 0 || errno == ENOENT || errno == ESRCH || errno == EBADF || errno == EPERM) {
            return UserFound::Unknown;
        }
        *code = static_cast<APIRET>(errno);
        return UserFound::Failed;
    }
    user->Id = static_cast<std::uint32_t>(entry->pw_uid);
    user->Group = static_cast<std::uint32_t>(entry->pw_gid);
    // Copied out at once, as the entry lies in storage of the library that a later lookup may
    // overwrite.
    NameOr(entry->pw_name, user->Id, user->Name, sizeof user->Name);
    PlatformGroupName(user->Group, user->GroupName, sizeof user->GroupName);
    return UserFound::Found;
}

// Signs and spaces are refused here because strtoull would accept them; empty text is no number
// either.
int AllDigits(const char* text) {
    if (text[0] == 0) {
        return 0;
    }
    for (const char* at = text; *at != 0; ++at) {
        if (*at < '0' || *at > '9') {
            return 0;
        }
    }
    return 1;
}

} // namespace

int PlatformStartedAsRoot() {
    return Sys.geteuid() == 0;
}

// Reports the effective ids, which decide what the process may do, not the real ones.
void PlatformCurrentUser(PlatformUser* user) {
    user->Id = static_cast<std::uint32_t>(Sys.geteuid());
    user->Group = static_cast<std::uint32_t>(Sys.getegid());
    PlatformUserName(user->Id, user->Name, sizeof user->Name);
    PlatformGroupName(user->Group, user->GroupName, sizeof user->GroupName);
}

UserFound PlatformFindUser(const char* name, PlatformUser* user, APIRET* code) {
    // A name of digits alone is taken as an id and is not looked up as a name.
    if (AllDigits(name)) {
        errno = 0;
        unsigned long long id = std::strtoull(name, nullptr, 10);
        // The highest id accepted is 4294967294: the next one is -1 as a uid_t, which setresuid
        // reads as "leave unchanged". Longer numbers set ERANGE.
        if (errno != 0 || id > 0xFFFFFFFEull) {
            *code = 0;
            return UserFound::Unknown;
        }
        return PlatformFindUserNumber(static_cast<std::uint32_t>(id), user, code);
    }
    errno = 0;
    return FromEntry(Sys.getpwnam(name), user, code);
}

UserFound PlatformFindUserNumber(std::uint32_t id, PlatformUser* user, APIRET* code) {
    errno = 0;
    return FromEntry(Sys.getpwuid(static_cast<uid_t>(id)), user, code);
}

APIRET PlatformOwnerOf(const char* path, std::uint32_t* owner) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    struct stat status;
    // An empty path stands for the current directory, since stat fails on an empty string. A link
    // is followed, so the owner is that of its target.
    if (Sys.stat(native[0] != 0 ? native : ".", &status) != 0) {
        return static_cast<APIRET>(errno);
    }
    *owner = static_cast<std::uint32_t>(status.st_uid);
    return 0;
}

// Sets the real, effective and saved ids alike, as a saved id of 0 would let the process become
// root again. After an error some ids may already be switched; nothing is switched back.
APIRET PlatformSwitchUser(const PlatformUser& user) {
    uid_t id = static_cast<uid_t>(user.Id);
    gid_t group = static_cast<gid_t>(user.Group);
    // Groups first: once the user is switched, nothing else may be.
    if (Sys.initgroups(user.Name, group) != 0 || Sys.setresgid(group, group, group) != 0 ||
        Sys.setresuid(id, id, id) != 0) {
        return static_cast<APIRET>(errno);
    }
    uid_t real = 0;
    uid_t effective = 0;
    uid_t saved = 0;
    gid_t groupReal = 0;
    gid_t groupEffective = 0;
    gid_t groupSaved = 0;
    if (Sys.getresuid(&real, &effective, &saved) != 0 ||
        Sys.getresgid(&groupReal, &groupEffective, &groupSaved) != 0) {
        return static_cast<APIRET>(errno);
    }
    // Compares the ids read back from the system with those asked for. The trials below are left
    // out for id 0 or group 0, where going to 0 succeeds rightly.
    int switched = real == id && effective == id && saved == id && groupReal == group &&
                   groupEffective == group && groupSaved == group;
    // Root must be out of reach now, for the user and for the group.
    if (!switched || (id != 0 && Sys.setuid(0) == 0) || (group != 0 && Sys.setgid(0) == 0)) {
        return EPERM;
    }
    return 0;
}

// An unknown id and a failed lookup end alike, with the number as the name.
void PlatformUserName(std::uint32_t id, char* name, std::size_t size) {
    const passwd* entry = Sys.getpwuid(static_cast<uid_t>(id));
    NameOr(entry != nullptr ? entry->pw_name : nullptr, id, name, size);
}

void PlatformGroupName(std::uint32_t id, char* name, std::size_t size) {
    const group* entry = Sys.getgrgid(static_cast<gid_t>(id));
    NameOr(entry != nullptr ? entry->gr_name : nullptr, id, name, size);
}
