// The benchmarks' limit: the durable work of a mail hand-over by the shortest
// path, with nothing else around it (no configuration, no lock, no console).
// Reads its work from standard input, one file a line:
//   SOURCE <tab> TARGET <tab> LIST <tab> ENTRY
// Consecutive lines with the same LIST are one node. Per node: every source is
// placed at its target (a hard link, or across file systems a copy into a new
// file beside the target: data, mode and times, fsync, rename); each target
// directory is flushed once; the entries are appended to the list in one
// write and flushed; only then are the sources deleted. A link rather than a
// rename, so that the mail stays in the outbound until a durable list names
// its new place.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Work {
    std::string Source, Target, List, Entry;
};

[[noreturn]] void Fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "reference: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
    std::_Exit(1);
}

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void Flush(int descriptor, const std::string& name) {
    if (fsync(descriptor) != 0) {
        Fail("fsync", name);
    }
}

void FlushDirectory(const std::string& directory) {
    int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) {
        Fail("open", directory);
    }
    Flush(descriptor, directory);
    close(descriptor);
}

void CopyData(int in, int out, const std::string& name) {
    for (;;) {
        ssize_t moved = copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
        if (moved == 0) {
            return;
        }
        if (moved < 0 && errno != EINTR) {
            break;
        }
    }
    for (;;) {
        ssize_t moved = sendfile(out, in, nullptr, 1u << 30);
        if (moved == 0) {
            return;
        }
        if (moved < 0 && errno != EINTR) {
            Fail("sendfile", name);
        }
    }
}

void CopyBeside(const Work& work) {
    int in = open(work.Source.c_str(), O_RDONLY);
    struct stat status;
    if (in < 0 || fstat(in, &status) != 0) {
        Fail("open", work.Source);
    }
    std::string temporary = work.Target + ".reference-tmp";
    int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (out < 0) {
        Fail("create", temporary);
    }
    CopyData(in, out, work.Source);
    struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (fchmod(out, status.st_mode & 0777) != 0 || futimens(out, times) != 0) {
        Fail("attributes", temporary);
    }
    Flush(out, temporary);
    close(out);
    close(in);
    if (rename(temporary.c_str(), work.Target.c_str()) != 0) {
        Fail("rename", temporary);
    }
}

void Place(const Work& work) {
    if (link(work.Source.c_str(), work.Target.c_str()) == 0) {
        return;
    }
    if (errno != EXDEV) {
        Fail("link", work.Target);
    }
    CopyBeside(work);
}

void HandNode(const std::vector<Work>& node) {
    std::string flushed;
    std::string entries;
    for (const Work& work : node) {
        Place(work);
        entries += work.Entry + "\r\n";
    }
    for (const Work& work : node) {
        std::string directory = DirectoryOf(work.Target);
        if (directory != flushed) {
            FlushDirectory(directory);
            flushed = directory;
        }
    }
    const std::string& list = node.front().List;
    int out = open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (out < 0 ||
        write(out, entries.data(), entries.size()) != static_cast<ssize_t>(entries.size())) {
        Fail("append", list);
    }
    Flush(out, list);
    close(out);
    for (const Work& work : node) {
        if (unlink(work.Source.c_str()) != 0) {
            Fail("unlink", work.Source);
        }
    }
}

bool ReadWork(Work* work) {
    char line[4096];
    if (!std::fgets(line, sizeof line, stdin)) {
        return false;
    }
    line[std::strcspn(line, "\n")] = 0;
    std::string* fields[] = {&work->Source, &work->Target, &work->List, &work->Entry};
    char* rest = line;
    for (std::string* field : fields) {
        char* tab = std::strchr(rest, '\t');
        if (tab) {
            *tab = 0;
        }
        *field = rest;
        rest = tab ? tab + 1 : rest + std::strlen(rest);
    }
    return true;
}

} // namespace

int main() {
    std::vector<Work> node;
    Work work;
    while (ReadWork(&work)) {
        if (!node.empty() && node.front().List != work.List) {
            HandNode(node);
            node.clear();
        }
        node.push_back(work);
    }
    if (!node.empty()) {
        HandNode(node);
    }
    return 0;
}
