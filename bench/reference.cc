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
//
// With --rewrite ROOT the list is not appended to but rewritten, as KVO's
// send list step leaves it: every line whose file exists (ROOT joined with the
// line's path, backslashes as slashes) and the new entries, each with one "^",
// go to a new file beside the list, which is flushed and renamed over it, and
// the list's directory is flushed. That is the whole of KVO's durable work for
// such a node.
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

std::string ReadWhole(const std::string& path) {
    std::string text;
    int in = open(path.c_str(), O_RDONLY);
    if (in < 0) {
        if (errno != ENOENT) {
            Fail("open", path);
        }
        return text;
    }
    char buffer[1 << 16];
    for (ssize_t got; (got = read(in, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            Fail("read", path);
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(in);
    return text;
}

bool IsListedFile(const std::string& root, std::string path) {
    for (char& character : path) {
        character = character == '\\' ? '/' : character;
    }
    struct stat status;
    return stat((root + path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void RewriteList(const std::vector<Work>& node, const std::string& root) {
    const std::string& list = node.front().List;
    std::string old = ReadWhole(list);
    std::string fresh;
    for (std::size_t at = 0; at < old.size();) {
        std::size_t end = old.find('\n', at);
        end = end == std::string::npos ? old.size() : end;
        std::string line = old.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::string path = !line.empty() && line[0] == '^' ? line.substr(1) : line;
        if (!path.empty() && IsListedFile(root, path)) {
            fresh += "^" + path + "\r\n";
        }
    }
    for (const Work& work : node) {
        fresh += "^" + work.Entry + "\r\n";
    }
    std::string temporary = list + ".reference-tmp";
    int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0 || write(out, fresh.data(), fresh.size()) != static_cast<ssize_t>(fresh.size())) {
        Fail("write", temporary);
    }
    Flush(out, temporary);
    close(out);
    if (rename(temporary.c_str(), list.c_str()) != 0) {
        Fail("rename", temporary);
    }
    FlushDirectory(DirectoryOf(list));
}

void AppendToList(const std::vector<Work>& node, const std::string& entries) {
    const std::string& list = node.front().List;
    int out = open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (out < 0 ||
        write(out, entries.data(), entries.size()) != static_cast<ssize_t>(entries.size())) {
        Fail("append", list);
    }
    Flush(out, list);
    close(out);
}

// root: empty for an append, else the root of the list's paths for a rewrite.
void HandNode(const std::vector<Work>& node, const std::string& root) {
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
    if (root.empty()) {
        AppendToList(node, entries);
    } else {
        RewriteList(node, root);
    }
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

int main(int count, char** arguments) {
    std::string root;
    if (count == 3 && std::strcmp(arguments[1], "--rewrite") == 0) {
        root = arguments[2];
    } else if (count != 1) {
        std::fprintf(stderr, "usage: reference [--rewrite ROOT] < work\n");
        return 2;
    }
    std::vector<Work> node;
    Work work;
    while (ReadWork(&work)) {
        if (!node.empty() && node.front().List != work.List) {
            HandNode(node, root);
            node.clear();
        }
        node.push_back(work);
    }
    if (!node.empty()) {
        HandNode(node, root);
    }
    return 0;
}
