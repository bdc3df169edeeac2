/*
 * Follows a JPEG's Multi-Picture index to the extra pictures behind the main one and names the
 * kind of each from its own XMP. auxiliaryImages drives the work: segments splits the headers,
 * read takes the index's integers in its byte order, and xmpOf and urnFromXmp turn an embedded
 * picture into a URN. Segment payloads are views into the caller's buffer, so that buffer must
 * outlive them, and a payload's address also gives its place in the file.
 */
#include "platform/image/MpfIndex.h"
#include "runtime/Text.h"

#include <algorithm>
#include <cstring>

namespace shrinkwell::MpfIndex {

namespace {

// Bounds the work a damaged index can ask for: a declared 1,600,000 bytes would be 100,000
// entries, but the walk stops at 64.
constexpr std::size_t maxEntries = 64;

bool contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

// The JPEG segments before the picture data, as (marker, payload) pairs.
std::vector<std::pair<std::uint8_t, std::span<const std::uint8_t>>> segments(std::span<const std::uint8_t> jpeg) {
    std::vector<std::pair<std::uint8_t, std::span<const std::uint8_t>>> out;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return out;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xDA || marker == 0xD9) break; // picture data or end: no more headers
        // The length counts its own two bytes but not the marker: 16 means 14 bytes of payload and
        // the next marker 18 bytes on. Below 2, the payload size would wrap.
        std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size()) break;
        out.emplace_back(marker, jpeg.subspan(at + 4, length - 2));
        at += 2 + length;
    }
    return out;
}

std::string xmpOf(std::span<const std::uint8_t> jpeg) {
    static const char ns[] = "http://ns.adobe.com/xap/1.0/";
    for (auto [marker, payload] : segments(jpeg)) {
        // sizeof ns includes the terminating zero, which the segment also holds between namespace
        // and packet, so the returned text starts at the packet itself.
        if (marker != 0xE1 || payload.size() < sizeof ns) continue;
        if (std::memcmp(payload.data(), ns, sizeof ns) != 0) continue;
        return std::string(payload.begin() + sizeof ns, payload.end());
    }
    return {};
}

std::uint32_t read(std::span<const std::uint8_t> b, std::size_t at, int n, bool little) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        std::uint32_t byte = b[at + std::size_t(i)];
        v |= little ? byte << (8 * i) : byte << (8 * (n - 1 - i));
    }
    return v;
}

} // namespace

// The needles must be lower case, as they are sought in a lowercased copy. Order decides between
// them: a subtype that matches no matte falls through to the gain map and depth tests.
std::string urnFromXmp(const std::string& xmp) {
    static const std::pair<const char*, const char*> mattes[] = {
        {"portraiteffectsmatte", "urn:com:apple:photo:2018:aux:portraiteffectsmatte"},
        {"skinmatte", "urn:com:apple:photo:2019:aux:semanticskinmatte"},
        {"hairmatte", "urn:com:apple:photo:2019:aux:semantichairmatte"},
        {"teethmatte", "urn:com:apple:photo:2019:aux:semanticteethmatte"},
        {"glassesmatte", "urn:com:apple:photo:2020:aux:semanticglassesmatte"},
        {"skymatte", "urn:com:apple:photo:2020:aux:semanticskymatte"},
    };
    const std::string lower = asciiLowercased(xmp);
    if (contains(lower, "auxiliaryimagesubtype") || contains(lower, "portraiteffectsmatte")) {
        for (auto [word, urn] : mattes)
            if (contains(lower, word)) return urn;
    }
    if (contains(lower, "http://ns.apple.com/hdrgainmap/")) return "urn:com:apple:photo:2020:aux:hdrgainmap";
    if (contains(lower, "http://ns.adobe.com/hdr-gain-map/")) return ultraHdrGainMapUrn;
    if (contains(lower, "http://ns.apple.com/depthdata/") || contains(lower, "auxiliaryimagetype")) return depthUrn;
    return {};
}

std::vector<AuxiliaryImage> auxiliaryImages(std::span<const std::uint8_t> jpeg) {
    std::vector<AuxiliaryImage> out;
    std::size_t fileOffset = 0;
    for (auto [marker, payload] : segments(jpeg)) {
        // Twelve bytes cover the tag and an eight-byte header, so reading the byte order and
        // directory offset stays inside the payload.
        if (marker != 0xE2 || payload.size() < 12 || std::memcmp(payload.data(), "MPF\0", 4) != 0) continue;
        // Offsets in the index count from the MP header (the TIFF-style header after "MPF\0").
        fileOffset = std::size_t(payload.data() + 4 - jpeg.data());
        auto mp = payload.subspan(4);
        bool little = mp[0] == 'I';
        if (!little && mp[0] != 'M') return out;
        std::size_t ifd = read(mp, 4, 4, little);
        if (ifd + 2 > mp.size()) return out;
        std::size_t count = read(mp, ifd, 2, little);
        std::size_t entriesAt = 0, entryCount = 0;
        for (std::size_t i = 0; i < count && ifd + 2 + (i + 1) * 12 <= mp.size(); ++i) {
            std::size_t e = ifd + 2 + i * 12;
            std::uint32_t tag = read(mp, e, 2, little);
            if (tag == 0xB002) {
                std::size_t bytes = read(mp, e + 4, 4, little);
                entriesAt = read(mp, e + 8, 4, little);
                entryCount = std::min(bytes / 16, maxEntries);
            }
        }
        // Entry 0 is the main picture, so the walk starts at 1. With the MP header at byte 104 of
        // the file, an entry offset of 5000 puts its picture at 5104.
        for (std::size_t k = 1; k < entryCount; ++k) {
            std::size_t e = entriesAt + k * 16;
            if (e + 16 > mp.size()) break;
            std::size_t size = read(mp, e + 4, 4, little);
            std::size_t offset = read(mp, e + 8, 4, little);
            std::size_t start = fileOffset + offset;
            if (offset == 0 || start >= jpeg.size() || size > jpeg.size() - start) continue;
            std::string xmp = xmpOf(jpeg.subspan(start, size));
            std::string urn = urnFromXmp(xmp);
            if (!urn.empty()) out.push_back({urn, xmp, 0, false});
        }
        break;
    }
    return out;
}

} // namespace shrinkwell::MpfIndex
