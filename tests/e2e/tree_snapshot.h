// Everything under a scratch tree, to show that a run changed nothing at all.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// One line per entry, sorted: its path, its kind and permissions, and a file's bytes.
inline std::string TreeSnapshot(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> lines;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        fs::file_status status = entry.symlink_status();
        std::string line = entry.path().string() + " " +
                           std::to_string(static_cast<int>(status.type())) + " " +
                           std::to_string(static_cast<unsigned>(status.permissions()));
        if (status.type() == fs::file_type::regular) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << file.rdbuf();
            line += " [" + bytes.str() + "]";
        }
        lines.push_back(line + "\n");
    }
    std::sort(lines.begin(), lines.end());
    std::string snapshot;
    for (const std::string& line : lines) {
        snapshot += line;
    }
    return snapshot;
}

// One line per entry, sorted: its path and its modification time to the
// nanosecond; directories only when withDirectories.
inline std::string TreeTimes(const std::string& root, bool withDirectories) {
    namespace fs = std::filesystem;
    std::vector<std::string> lines;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        fs::file_status status = entry.symlink_status();
        if (status.type() == fs::file_type::symlink ||
            (status.type() == fs::file_type::directory && !withDirectories)) {
            continue;
        }
        lines.push_back(entry.path().string() + " " +
                        std::to_string(entry.last_write_time().time_since_epoch().count()) + "\n");
    }
    std::sort(lines.begin(), lines.end());
    std::string times;
    for (const std::string& line : lines) {
        times += line;
    }
    return times;
}
