// Makes chosen system calls of the process fail, for the fault tests. Loaded
// with LD_PRELOAD into kvo; set by the environment:
//   KVO_FAULT_CALL   write, copy_file_range, fsync, rename (renameat2 too), link (linkat too),
//                    localtime_r (the local date cannot be had), lease (a
//                    read lease is refused, as by a file system without them),
//                    read (read and pread, from KVO_FAULT_OFFSET on),
//                    fsetxattr (an attribute that cannot be stored)
//   KVO_FAULT_ERRNO  the error number to fail with (28 ENOSPC, 5 EIO, ...)
//   KVO_FAULT_OFFSET where in the file reads begin to fail (0 when unset)
//   KVO_FAULT_AFTER  how many matching calls go through before the first fails
//   KVO_FAULT_PATH   only calls on a file whose path contains this text; a
//                    final "$" asks for the path's end (a directory, say)
//   KVO_SLEEP_LOG    a file to which every nanosleep appends its length in
//                    milliseconds, one line each (the sleep itself happens)
//   KVO_RENAME_APPEND  text appended to a file just before a rename replaces
//                    it (a target that KVO_FAULT_PATH matches, or whose path
//                    contains KVO_RENAME_APPEND_TO when that is set), as a
//                    writer that still has it open writes in that moment
//   KVO_RENAME_HOLD  with KVO_RENAME_APPEND: that writer keeps the file open
//                    for good
//   KVO_RENAME_REPLACE  text that another program puts in place of such a
//                    target just before the rename, as a new file renamed
//                    over it
// The console (descriptors 0 to 2) is never touched.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

namespace {

int Chosen(const char* call) {
    const char* chosen = getenv("KVO_FAULT_CALL");
    return chosen != nullptr && strcmp(chosen, call) == 0;
}

int PathMatches(const char* path) {
    const char* part = getenv("KVO_FAULT_PATH");
    if (part == nullptr) {
        return 1;
    }
    size_t length = strlen(part);
    if (path == nullptr) {
        return 0;
    }
    if (length > 0 && part[length - 1] == '$') {
        size_t have = strlen(path);
        return have >= length - 1 && strncmp(path + have - (length - 1), part, length - 1) == 0;
    }
    return strstr(path, part) != NULL;
}

int DescriptorMatches(int descriptor) {
    if (descriptor <= 2) {
        return 0;
    }
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) {
        return 0;
    }
    path[length] = 0;
    return PathMatches(path);
}

// 1 for a matching call past the first KVO_FAULT_AFTER of them (0 when unset),
// which go through.
int Due(void) {
    static long matched = 0;
    const char* after = getenv("KVO_FAULT_AFTER");
    return ++matched > (after != nullptr ? atol(after) : 0);
}

int Fail(void) {
    const char* number = getenv("KVO_FAULT_ERRNO");
    errno = number != nullptr ? atoi(number) : EIO;
    return -1;
}

} // namespace

#define NEXT(name) (reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name)))

extern "C" {

// Another program's file with the text, put in path's place by a rename.
static void PutInPlace(const char* path, const char* text, const char* suffix) {
    std::string fresh = std::string(path) + suffix;
    int descriptor = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor >= 0) {
        (void)!NEXT(write)(descriptor, text, strlen(text));
        close(descriptor);
        (void)NEXT(rename)(fresh.c_str(), path);
    }
}

// Another program that puts its own file (KVO_WRITE_REPLACE's text) in the
// place of the file at KVO_RENAME_APPEND_TO right after KVO's first write to it.
static void ReplaceAfterWrite(int descriptor) {
    static int done = 0;
    const char* replacing = getenv("KVO_WRITE_REPLACE");
    const char* target = getenv("KVO_RENAME_APPEND_TO");
    if (done || replacing == nullptr || target == nullptr || descriptor <= 2) {
        return;
    }
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) {
        return;
    }
    path[length] = 0;
    if (strstr(path, target) == nullptr) {
        return;
    }
    done = 1;
    PutInPlace(path, replacing, ".other");
}

ssize_t write(int descriptor, const void* data, size_t size) {
    if (Chosen("write") && DescriptorMatches(descriptor) && Due()) {
        return Fail();
    }
    ssize_t written = NEXT(write)(descriptor, data, size);
    if (written > 0) {
        ReplaceAfterWrite(descriptor);
    }
    return written;
}

// 1 when a read at this offset of the file is to fail.
static int ReadFails(int descriptor, off_t offset) {
    if (!Chosen("read") || !DescriptorMatches(descriptor)) {
        return 0;
    }
    const char* from = getenv("KVO_FAULT_OFFSET");
    return offset >= (from != nullptr ? atoll(from) : 0);
}

ssize_t read(int descriptor, void* buffer, size_t size) {
    if (ReadFails(descriptor, lseek(descriptor, 0, SEEK_CUR))) {
        return Fail();
    }
    return NEXT(read)(descriptor, buffer, size);
}

ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset) {
    if (ReadFails(descriptor, offset)) {
        return Fail();
    }
    return NEXT(pread)(descriptor, buffer, size, offset);
}

ssize_t pread64(int descriptor, void* buffer, size_t size, off_t offset) {
    return pread(descriptor, buffer, size, offset);
}

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t size,
                        unsigned flags) {
    if ((Chosen("copy_file_range") || Chosen("write")) && DescriptorMatches(out) && Due()) {
        return Fail();
    }
    return NEXT(copy_file_range)(in, inOffset, out, outOffset, size, flags);
}

int fsync(int descriptor) {
    if (Chosen("fsync") && DescriptorMatches(descriptor) && Due()) {
        return Fail();
    }
    return NEXT(fsync)(descriptor);
}

// 1 when a rename onto to is to fail; before one that goes ahead, the late
// text is appended to its target.
int RenameFails(const char* to) {
    if (Chosen("rename") && PathMatches(to) && Due()) {
        return 1;
    }
    const char* late = getenv("KVO_RENAME_APPEND");
    const char* replacing = getenv("KVO_RENAME_REPLACE");
    const char* target = getenv("KVO_RENAME_APPEND_TO");
    if ((late == nullptr && replacing == nullptr) ||
        !(target != nullptr ? strstr(to, target) != nullptr : PathMatches(to))) {
        return 0;
    }
    if (late != nullptr) {
        int descriptor = open(to, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (descriptor >= 0) {
            (void)!NEXT(write)(descriptor, late, strlen(late));
            if (getenv("KVO_RENAME_HOLD") == nullptr) {
                close(descriptor);
            }
        }
    }
    if (replacing != nullptr) {
        PutInPlace(to, replacing, ".other");
    }
    return 0;
}

// Another program that renames a newer file of its own (KVO_RENAME_REPLACE_AFTER's
// text) over the target right after KVO's first rename onto it.
// With KVO_RENAME_REWRITE_AFTER, it writes the target anew in place instead
// (a shell's "> list"), shortening it.
void ReplaceAfterRename(const char* to) {
    static int done = 0;
    const char* replacing = getenv("KVO_RENAME_REPLACE_AFTER");
    const char* rewriting = getenv("KVO_RENAME_REWRITE_AFTER");
    const char* target = getenv("KVO_RENAME_APPEND_TO");
    if (done || (replacing == nullptr && rewriting == nullptr) || target == nullptr ||
        strstr(to, target) == nullptr) {
        return;
    }
    done = 1;
    if (replacing != nullptr) {
        PutInPlace(to, replacing, ".newer");
        return;
    }
    int descriptor = open(to, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor >= 0) {
        (void)!NEXT(write)(descriptor, rewriting, strlen(rewriting));
        close(descriptor);
    }
}

int rename(const char* from, const char* to) {
    if (RenameFails(to)) {
        return Fail();
    }
    int result = NEXT(rename)(from, to);
    if (result == 0) {
        ReplaceAfterRename(to);
    }
    return result;
}

// An exchange of two names is a rename too.
int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
              unsigned flags) {
    if (RenameFails(to)) {
        return Fail();
    }
    int result = NEXT(renameat2)(fromDirectory, from, toDirectory, to, flags);
    if (result == 0) {
        ReplaceAfterRename(to);
    }
    return result;
}

// Another program that makes a file under the name KVO is about to link to,
// once (KVO_LINK_TAKEN names a part of that name).
void TakeNameFirst(const char* to) {
    static int done = 0;
    const char* part = getenv("KVO_LINK_TAKEN");
    if (done || part == nullptr || strstr(to, part) == nullptr) {
        return;
    }
    done = 1;
    int descriptor = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor >= 0) {
        (void)!NEXT(write)(descriptor, "theirs", 6);
        close(descriptor);
    }
}

// Another program that puts its own file (KVO_WRITE_REPLACE's text) at the
// full path KVO_LINK_REPLACE right after KVO's first link into a node
// directory: the mail's placement.
void ReplaceAfterPlacement(const char* to, int result) {
    static int done = 0;
    const char* replacing = getenv("KVO_WRITE_REPLACE");
    const char* path = getenv("KVO_LINK_REPLACE");
    if (done || result != 0 || replacing == nullptr || path == nullptr ||
        strstr(to, "/Nodes/") == nullptr) {
        return;
    }
    done = 1;
    PutInPlace(path, replacing, ".other");
}

int link(const char* from, const char* to) {
    if (Chosen("link") && PathMatches(to) && Due()) {
        return Fail();
    }
    TakeNameFirst(to);
    int result = NEXT(link)(from, to);
    ReplaceAfterPlacement(to, result);
    return result;
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
    if (Chosen("link") && PathMatches(to) && Due()) {
        return Fail();
    }
    TakeNameFirst(to);
    int result = NEXT(linkat)(fromDirectory, from, toDirectory, to, flags);
    ReplaceAfterPlacement(to, result);
    return result;
}

int fsetxattr(int descriptor, const char* name, const void* value, size_t size, int flags) {
    if (Chosen("fsetxattr") && DescriptorMatches(descriptor) && Due()) {
        return Fail();
    }
    return NEXT(fsetxattr)(descriptor, name, value, size, flags);
}

int nanosleep(const struct timespec* wait, struct timespec* left) {
    const char* log = getenv("KVO_SLEEP_LOG");
    if (log != nullptr && wait != nullptr) {
        int descriptor = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            dprintf(descriptor, "%lld\n",
                    static_cast<long long>(wait->tv_sec) * 1000 + wait->tv_nsec / 1000000);
            close(descriptor);
        }
    }
    return NEXT(nanosleep)(wait, left);
}

int fcntl(int descriptor, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    // Every command KVO gives takes an int, a pointer or nothing; a long
    // holds either.
    long argument = va_arg(arguments, long);
    va_end(arguments);
    if (Chosen("lease") && command == F_SETLEASE && argument != F_UNLCK) {
        return Fail();
    }
    return NEXT(fcntl)(descriptor, command, argument);
}

struct tm* localtime_r(const time_t* time, struct tm* local) {
    if (Chosen("localtime_r")) {
        Fail();
        return nullptr;
    }
    return NEXT(localtime_r)(time, local);
}

} // extern "C"
