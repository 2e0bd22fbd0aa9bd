// Whole files written and read as bytes, the same on every platform.
#include "scratch.h"

#include <cstdio>
#include <stdexcept>

namespace {

// Not inherited by the programs that other threads of a test start: a file
// held open for writing by one of them would be a writer that KVO waits for.
// Until such a program has started it holds a copy all the same; the guard
// keeps those moments apart.
#ifdef _WIN32
const char WriteMode[] = "wb";
const char ReadMode[] = "rb";
#else
const char WriteMode[] = "wbe";
const char ReadMode[] = "rbe";
#endif

} // namespace

std::mutex& OpenFilesGuard() {
    static std::mutex guard;
    return guard;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::lock_guard<std::mutex> held(OpenFilesGuard());
    FILE* file = std::fopen(path.c_str(), WriteMode);
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::string ReadFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), ReadMode);
    if (file == nullptr) {
        return "<missing>";
    }
    std::string bytes;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.append(buffer, got);
    }
    std::fclose(file);
    return bytes;
}
