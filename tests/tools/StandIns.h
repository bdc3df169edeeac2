#pragma once
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace shrinkwell::test {

// A small /bin/sh program standing in for an external tool.
inline std::filesystem::path standIn(const std::filesystem::path& folder, const std::string& name,
                                     const std::string& body) {
    auto path = folder / name;
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// The text of a /proc/<pid>/ file (stat, cmdline); empty when the process is gone. Read in one read:
// a process reaped between the open and the read fails the read with ESRCH, which a stream would throw.
inline std::string processFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[4096]; // a stat line (numbers and a name of at most 64 bytes), or the command lines tests look for
    const ssize_t length = ::read(fd, text, sizeof text);
    ::close(fd);
    return length > 0 ? std::string(text, std::size_t(length)) : std::string();
}

// The state letter of a process from /proc (R, S, T, Z...), or 0 when it is gone.
inline char processStateLetter(pid_t pid) {
    const std::string stat = processFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}

// Polls a condition that another process makes true soon; false after five seconds.
template <typename Condition>
bool eventually(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

} // namespace shrinkwell::test
