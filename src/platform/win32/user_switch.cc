// A Windows process runs with the token of the user who started it: there is
// no root to switch away from, and no user is looked up.
#include "platform/user_switch.h"

#include <windows.h>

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
    DWORD size = sizeof user->Name;
    if (!GetUserNameA(user->Name, &size)) {
        Number(0, user->Name, sizeof user->Name);
    }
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
    return ERROR_NOT_SUPPORTED;
}

APIRET PlatformSwitchUser(const PlatformUser&) {
    return ERROR_NOT_SUPPORTED;
}

void PlatformUserName(std::uint32_t id, char* name, std::size_t size) {
    Number(id, name, size);
}

void PlatformGroupName(std::uint32_t id, char* name, std::size_t size) {
    Number(id, name, size);
}
