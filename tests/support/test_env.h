// The few process services that the in-process tests use, on both systems.
#pragma once

#ifdef _WIN32
#include <cstdlib>
#include <direct.h>

inline int setenv(const char* name, const char* value, int) {
    return _putenv_s(name, value);
}
inline int unsetenv(const char* name) {
    return _putenv_s(name, "");
}
inline int chdir(const char* path) {
    return _chdir(path);
}
#else
#include <cstdlib>
#include <unistd.h>
#endif
