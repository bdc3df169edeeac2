#pragma once
// Builds MP4/QuickTime boxes byte by byte, so tests can describe exactly the damage they need.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <algorithm>
#include <map>
#include <string>

#include "video/movie/MovieSampleTable.h"

namespace shrinkwell::test::boxes {

inline std::string be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline std::string be64(std::uint64_t v) { return be32(std::uint32_t(v >> 32)) + be32(std::uint32_t(v)); }
inline std::string be16(std::uint16_t v) { return {char(v >> 8), char(v)}; }

inline std::string box(const std::string& type, const std::string& payload) {
    return be32(std::uint32_t(8 + payload.size())) + type + payload;
}
// A box with a 64-bit size field.
inline std::string largeBox(const std::string& type, const std::string& payload) {
    return be32(1) + type + be64(16 + payload.size()) + payload;
}
inline std::string fullBox(const std::string& type, std::uint8_t version, const std::string& payload) {
    return box(type, std::string(1, char(version)) + std::string(3, '\0') + payload);
}
inline std::string cat(std::initializer_list<std::string> parts) {
    std::string s;
    for (auto& p : parts) s += p;
    return s;
}
inline std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Headers with only the fields the readers look at filled in.
inline std::string mvhd(std::uint32_t timescale) { return fullBox("mvhd", 0, std::string(8, '\0') + be32(timescale) + std::string(80, '\0')); }
inline std::string mdhd(std::uint32_t timescale) { return fullBox("mdhd", 0, std::string(8, '\0') + be32(timescale) + std::string(8, '\0')); }
inline std::string tkhd(std::uint32_t id) { return fullBox("tkhd", 0, std::string(8, '\0') + be32(id) + std::string(68, '\0')); }
inline std::string hdlr(const std::string& handler) { return fullBox("hdlr", 0, be32(0) + handler + std::string(12, '\0') + std::string(1, '\0')); }

// A visual sample entry (78 bytes of fields) followed by its child boxes.
inline std::string visualEntry(const std::string& type, const std::string& children) {
    return box(type, std::string(6, '\0') + be16(1) + std::string(70, '\0') + children);
}
inline std::string hvcC(std::uint8_t lengthSizeMinusOne) {
    std::string p(23, '\0');
    p[0] = 1;
    p[21] = char(0xFC | lengthSizeMinusOne);
    return box("hvcC", p);
}
inline std::string stsd(const std::string& entries, std::uint32_t count = 1) { return fullBox("stsd", 0, be32(count) + entries); }

// A timed-metadata sample entry declaring the given keys.
inline std::string mebx(std::initializer_list<std::string> keys) {
    std::string table;
    std::uint32_t id = 1;
    for (auto& k : keys) table += box(be32(id++), box("keyd", "mdta" + k));
    return box("mebx", std::string(6, '\0') + be16(1) + box("keys", table));
}

inline std::string table32(std::initializer_list<std::uint32_t> values) {
    std::string s;
    for (auto v : values) s += be32(v);
    return s;
}

inline std::string elst(std::uint8_t version, std::uint32_t count, std::uint64_t duration, std::int64_t mediaTime,
                 std::uint32_t rate = 0x10000) {
    std::string entry = version == 1 ? be64(duration) + be64(std::uint64_t(mediaTime)) + be32(rate)
                                     : be32(std::uint32_t(duration)) + be32(std::uint32_t(mediaTime)) + be32(rate);
    return box("edts", fullBox("elst", version, be32(count) + entry));
}

// A valid HEVC track of five samples (sizes 10 to 14) in two chunks at 1000 and 2000, one every
// 100 ticks; each test replaces the boxes it is about. An empty text leaves a box out.
struct Movie {
    std::map<std::string, std::string> stbl{
        {"stsd", stsd(visualEntry("hvc1", hvcC(3)))},
        {"stsz", fullBox("stsz", 0, be32(0) + be32(5) + table32({10, 11, 12, 13, 14}))},
        {"stco", fullBox("stco", 0, be32(2) + table32({1000, 2000}))},
        {"stsc", fullBox("stsc", 0, be32(1) + table32({1, 3, 1}))},
        {"stts", fullBox("stts", 0, be32(1) + table32({5, 100}))},
    };
    std::string edts;
    std::string mvhd = test::boxes::mvhd(600);
    std::string mdhd = test::boxes::mdhd(600);
    std::string handler = "vide";
    std::string before; // boxes in front of the video track inside moov
    std::uint64_t fileSize = 10000;

    std::string moov() const {
        std::string boxes;
        for (const char* t : {"stsd", "stsz", "stz2", "stco", "co64", "stsc", "stts", "ctts"})
            if (auto it = stbl.find(t); it != stbl.end()) boxes += it->second;
        return mvhd + before +
               box("trak", tkhd(1) + edts + box("mdia", mdhd + hdlr(handler) + box("minf", box("stbl", boxes))));
    }
    MovieSampleTable read() const {
        auto m = moov();
        return MovieSampleTable::fromMovieBox(bytes(m), fileSize);
    }
    // The movie as a file: the movie box, then zeros up to the file size.
    std::string file() const {
        std::string f = box("moov", moov());
        f.resize(std::max<std::size_t>(f.size(), fileSize), '\0');
        return f;
    }
};

} // namespace shrinkwell::test::boxes
