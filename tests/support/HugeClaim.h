#pragma once
// A small picture whose header claims a huge size, and a cap on the address space that keeps a
// decode of that size from taking the machine down while a test shows it never starts.
#include "TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace shrinkwell::test {

// A 64 × 64 JPEG (a few hundred bytes) whose frame header says 60000 × 60000 pixels, about 10 GB
// decoded. Empty when ffmpeg could not make the small picture.
inline std::filesystem::path hugeClaimJpeg(const std::filesystem::path& folder) {
    const auto small = generatedMedia("small.jpg", {"-f", "lavfi", "-i", "testsrc2=size=64x64", "-frames:v", "1"});
    if (small.empty()) return {};
    std::string bytes = readFile(small);
    // Walk the segments to the frame header: FF Cn, length, precision, height, width.
    for (std::size_t at = 2; at + 9 < bytes.size() && std::uint8_t(bytes[at]) == 0xFF;) {
        const auto marker = std::uint8_t(bytes[at + 1]);
        if (marker >= 0xC0 && marker <= 0xC3) {
            for (std::size_t side : {at + 5, at + 7}) {
                bytes[side] = char(0xEA); // 60000 = 0xEA60
                bytes[side + 1] = char(0x60);
            }
            const auto out = folder / "IMG_HUGE.jpg";
            writeFile(out, bytes);
            return out;
        }
        at += 2 + (std::size_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]));
    }
    return {};
}

// While one lives, the process may map at most `room` bytes more than it has mapped now: a decode
// of a claimed huge size fails to allocate instead of filling the memory.
class ScopedAddressSpaceLimit {
public:
    explicit ScopedAddressSpaceLimit(std::uint64_t room) {
        ::getrlimit(RLIMIT_AS, &previous_);
        std::ifstream status("/proc/self/status");
        std::uint64_t mappedKiB = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) mappedKiB = std::stoull(line.substr(7));
        rlimit capped = previous_;
        capped.rlim_cur = rlim_t(mappedKiB * 1024 + room);
        if (previous_.rlim_cur == RLIM_INFINITY || capped.rlim_cur < previous_.rlim_cur) ::setrlimit(RLIMIT_AS, &capped);
    }
    ~ScopedAddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &previous_); }
    ScopedAddressSpaceLimit(const ScopedAddressSpaceLimit&) = delete;
    ScopedAddressSpaceLimit& operator=(const ScopedAddressSpaceLimit&) = delete;

private:
    rlimit previous_{};
};

} // namespace shrinkwell::test
