// A directory's names kept from one listing for the looks that follow, and
// the look for a placement among them, written once for every system.
#include "platform/listing.h"
#include "platform/taken_file.h"

#include <cstring>

namespace {

// More names than this (in bytes) are not kept: a look lists them itself.
enum : std::size_t { KEPT_BYTES = 256 * 1024 };

int KeepName(const char* name, void* context) {
    PlatformNames* names = static_cast<PlatformNames*>(context);
    if (names->Kept && names->Names.size() + std::strlen(name) + 1 > KEPT_BYTES) {
        names->Kept = 0;
        std::string().swap(names->Names);
    }
    if (names->Kept) {
        names->Names.append(name, std::strlen(name) + 1);
    }
    return 1;
}

// Lists the directory into names, unless they hold its listing already.
// 1 when they do now.
int Listed(const char* directory, PlatformNames* names) {
    if (names->Kept && names->Directory == directory) {
        return 1;
    }
    names->Directory = directory;
    names->Names.clear();
    names->Kept = 1;
    names->Result = PlatformListNames(directory, KeepName, names);
    return names->Kept;
}

struct Search {
    const char* Directory;
    const PlatformTaken* Taken;
    int (*Wanted)(const char* name, const void* context);
    const void* Context;
    char* Name;
    std::size_t Size;
    int Found;
};

int LookAt(const char* name, void* context) {
    Search* search = static_cast<Search*>(context);
    // A name with a separator in it is none that a path of the program's can end in.
    if (!search->Wanted(name, search->Context) || std::strlen(name) >= search->Size ||
        std::strpbrk(name, "\\/") != nullptr) {
        return 1;
    }
    std::string path = search->Directory;
    path += name;
    if (PlatformIsPlacement(path.c_str(), *search->Taken)) {
        std::strcpy(search->Name, name);
        search->Found = 1;
        return 0;
    }
    return 1;
}

} // namespace

APIRET PlatformListKeptNames(const char* directory, PlatformNames* names,
                             int (*each)(const char* name, void* context), void* context) {
    if (names == nullptr || !Listed(directory, names)) {
        return PlatformListNames(directory, each, context);
    }
    for (const char* name = names->Names.data(); name < names->Names.data() + names->Names.size();
         name += std::strlen(name) + 1) {
        if (!each(name, context)) {
            break;
        }
    }
    return names->Result;
}

void PlatformKeepPlaced(PlatformNames* names, const char* path) {
    std::size_t length = names->Directory.size();
    if (names->Kept && names->Directory.compare(0, length, path, length) == 0 &&
        path[length] != 0 && std::strpbrk(path + length, "\\/") == nullptr) {
        KeepName(path + length, names);
    }
}

int PlatformFindPlacement(const char* directory, const PlatformTaken& taken,
                          int (*wanted)(const char* name, const void* context), const void* context,
                          char* name, std::size_t size, PlatformNames* names) {
    Search search = {directory, &taken, wanted, context, name, size, 0};
    // A directory that cannot be listed holds no placement that can be told.
    (void)PlatformListKeptNames(directory, names, LookAt, &search);
    return search.Found;
}
