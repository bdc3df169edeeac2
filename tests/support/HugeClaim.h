#pragma once
// Small pictures whose headers claim a huge size or an extreme shape, and a cap on the address space
// that keeps a decode of that size from taking the machine down while a test shows it never starts.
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

// A grey 8-bit PNG whose header says `width` × `height` pixels but whose data holds only its first
// `rowsPresent` rows (stored uncompressed): every missing row is a read error to the decoder.
inline std::string truncatedPng(std::uint32_t width, std::uint32_t height, std::uint32_t rowsPresent) {
    const auto bigEndian = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        std::uint32_t crc = 0xFFFFFFFF;
        for (const char c : type + data) {
            crc ^= std::uint8_t(c);
            for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320 : 0);
        }
        return bigEndian(std::uint32_t(data.size())) + type + data + bigEndian(~crc);
    };
    std::string rows;
    for (std::uint32_t y = 0; y < rowsPresent; ++y) rows += '\0' + std::string(width, char(0x80)); // filter byte, then samples
    std::uint32_t a = 1, b = 0; // Adler-32 of the rows, which ends the zlib stream
    for (const char c : rows) {
        a = (a + std::uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    const auto length = std::uint16_t(rows.size());
    const std::string stored = std::string{char(0x78), char(0x01), char(0x01), char(length & 0xFF), char(length >> 8),
                                           char(~length & 0xFF), char(~length >> 8 & 0xFF)} +
                               rows + bigEndian(b << 16 | a);
    return std::string("\x89PNG\r\n\x1A\n", 8) +
           chunk("IHDR", bigEndian(width) + bigEndian(height) + std::string{8, 0, 0, 0, 0}) + chunk("IDAT", stored) +
           chunk("IEND", "");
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
