// Files kept in memory belong to no user of the system: the process counts as
// started by an ordinary user, and nothing is looked up or switched.
#include "platform/user_switch.h"

#include <cerrno>
#include <cstdio>

namespace {

void Number(std::uint32_t id, char* text, std::size_t size) {
    std::snprintf(text, size, "%lu", static_cast<unsigned long>(id));
}

} // namespace

int PlatformStartedAsRoot() {
    return 0;
}

void PlatformCurrentUser(PlatformUser* user) {
    user->Id = 0;
    user->Group = 0;
    Number(0, user->Name, sizeof user->Name);
    Number(0, user->GroupName, sizeof user->GroupName);
}

UserFound PlatformFindUser(const char*, PlatformUser*, APIRET* code) {
    *code = 0;
    return UserFound::Unknown;
}

UserFound PlatformFindUserNumber(std::uint32_t, PlatformUser*, APIRET* code) {
    *code = 0;
    return UserFound::Unknown;
}

APIRET PlatformOwnerOf(const char*, std::uint32_t* owner) {
    *owner = 0;
    return ENOTSUP;
}

APIRET PlatformSwitchUser(const PlatformUser&) {
    return ENOTSUP;
}

void PlatformUserName(std::uint32_t id, char* name, std::size_t size) {
    Number(id, name, size);
}

void PlatformGroupName(std::uint32_t id, char* name, std::size_t size) {
    Number(id, name, size);
}
