/*
 * Reads a few fields from an EXIF block and rewrites its pixel dimensions. Reading decodes the
 * block with Exiv2, while rewriting walks the raw bytes through Tiff, so the block keeps its
 * length and its other data stays where it was. The two unwrapping functions supply the block that
 * both start from: the HEIF one skips to its offset and hands the rest to the APP1 one. Input that
 * cannot be understood gives empty fields, an empty block or an unchanged copy.
 */
#include "platform/image/ExifFields.h"
#include "platform/image/Exiv2Setup.h"

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstring>

namespace shrinkwell {

namespace {

// Tag numbers are unique only within a group, so both must match. The first match wins, and the
// pointer is valid only as long as the data.
const Exiv2::Exifdatum* find(const Exiv2::ExifData& data, const char* group, std::uint16_t tag) {
    for (const auto& d : data)
        if (d.tag() == tag && d.groupName() == group) return &d;
    return nullptr;
}

std::optional<std::string> text(const Exiv2::ExifData& data, const char* group, std::uint16_t tag) {
    const auto* d = find(data, group, tag);
    if (!d || d->typeId() != Exiv2::asciiString) return std::nullopt;
    std::string s = d->toString();
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

// Adds up to three rationals as degrees, minutes and seconds: 48/1, 30/1, 36/1 gives 48 + 0.5 +
// 0.01 = 48.51. A single 485/10 gives 48.5. The hemisphere is kept apart, in the Ref fields.
std::optional<double> degrees(const Exiv2::ExifData& data, std::uint16_t tag) {
    const auto* d = find(data, "GPSInfo", tag);
    if (!d || d->count() < 1) return std::nullopt;
    if (d->typeId() != Exiv2::unsignedRational && d->typeId() != Exiv2::signedRational) return std::nullopt;
    double value = 0, scale = 1;
    for (long i = 0; i < std::min<long>(d->count(), 3); ++i) {
        auto r = d->toRational(i);
        // One zero denominator drops the whole coordinate, as a partial sum would name another
        // place.
        if (r.second == 0) return std::nullopt;
        value += double(r.first) / double(r.second) / scale;
        scale *= 60;
    }
    return value;
}

} // namespace

ExifFields ExifFields::read(std::span<const std::uint8_t> tiff) {
    ExifFields fields;
    if (tiff.size() < 8) return fields;
    prepareExiv2();
    Exiv2::ExifData data;
    try {
        Exiv2::ExifParser::decode(data, tiff.data(), std::uint32_t(tiff.size()));
    } catch (const Exiv2::AnyError&) {
        return fields;
    }
    // The number is kept as stored, with no check that it lies within 1-8.
    if (const auto* o = find(data, "Image", 0x0112); o && o->count() >= 1 && o->typeId() == Exiv2::unsignedShort)
        fields.orientation = int(o->toLong());
    if (const auto* c = find(data, "Photo", 0x9286)) {
        // Exiv2 keeps the character set code apart from the comment's text. A value held as
        // another type is passed over.
        if (const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&c->value())) {
            std::string s = comment->comment();
            while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
            if (!s.empty()) fields.userComment = s;
        }
    }
    fields.latitude = degrees(data, 0x0002);
    fields.latitudeRef = text(data, "GPSInfo", 0x0001);
    fields.longitude = degrees(data, 0x0004);
    fields.longitudeRef = text(data, "GPSInfo", 0x0003);
    return fields;
}

namespace {

// Reads and writes the numbers of a TIFF structure in its own byte order, refusing to go past its end.
struct Tiff {
    // A reference, so put changes the caller's vector, which must outlive this struct.
    std::vector<std::uint8_t>& bytes;
    bool little;

    // Subtracting instead of adding keeps a huge offset from wrapping round. In 100 bytes, 4 fit
    // at 96 but not at 97.
    bool has(std::size_t at, std::size_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
    // Does not check the range, so callers go through has first. The bytes 12 34 (hex) read as
    // 0x3412 in little order and 0x1234 in big order.
    std::uint32_t get(std::size_t at, int n) const {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            std::uint32_t b = bytes[at + std::size_t(i)];
            v |= little ? b << (8 * i) : b << (8 * (n - 1 - i));
        }
        return v;
    }
    void put(std::size_t at, int n, std::uint32_t v) {
        for (int i = 0; i < n; ++i)
            bytes[at + std::size_t(i)] = std::uint8_t(little ? v >> (8 * i) : v >> (8 * (n - 1 - i)));
    }
    // The offset of the entry for `tag` in the IFD at `ifd`, or 0.
    std::size_t entry(std::size_t ifd, std::uint16_t tag) const {
        if (!has(ifd, 2)) return 0;
        std::uint32_t count = get(ifd, 2);
        for (std::uint32_t i = 0; i < count; ++i) {
            // A directory is a 2-byte count followed by 12-byte entries, so with the directory at
            // 8 the second entry is at 22.
            std::size_t at = ifd + 2 + std::size_t(i) * 12;
            // The count may promise more than the block holds, so the walk stops at its end. An
            // offset that is returned has all 12 bytes in range.
            if (!has(at, 12)) return 0;
            if (get(at, 2) == tag) return at;
        }
        return 0;
    }
};

} // namespace

std::vector<std::uint8_t> withPixelDimensions(std::span<const std::uint8_t> tiff, std::uint32_t width,
                                              std::uint32_t height) {
    std::vector<std::uint8_t> bytes(tiff.begin(), tiff.end());
    if (bytes.size() < 8) return bytes;
    bool little = bytes[0] == 'I' && bytes[1] == 'I';
    if (!little && !(bytes[0] == 'M' && bytes[1] == 'M')) return bytes;
    Tiff t{bytes, little};
    // Bytes 4 to 7 of the header hold the first directory's offset, and tag 0x8769 there points to
    // the Exif directory.
    std::size_t pointer = t.entry(t.get(4, 4), 0x8769);
    if (!pointer) return bytes;
    std::size_t exifIfd = t.get(pointer + 8, 4);
    for (auto [tag, value] : {std::pair{std::uint16_t(0xA002), width}, std::pair{std::uint16_t(0xA003), height}}) {
        std::size_t at = t.entry(exifIfd, tag);
        // A missing or unusual tag is skipped, and the other dimension is still set.
        if (!at || t.get(at + 4, 4) != 1) continue;
        std::uint32_t type = t.get(at, 2) == tag ? t.get(at + 2, 2) : 0;
        if (type != 3 && type != 4) continue;
        // Both types keep a single value inside the entry, so a SHORT can become a LONG in place.
        t.put(at + 2, 2, 4);
        // All four bytes are written, since a SHORT uses only the first two. In big order 4000 is
        // 0F A0 00 00, and 1000 as a LONG becomes 00 00 03 E8.
        t.put(at + 8, 4, value);
    }
    return bytes;
}

std::vector<std::uint8_t> tiffFromApp1(std::span<const std::uint8_t> app1) {
    static const std::uint8_t prefix[6] = {'E', 'x', 'i', 'f', 0, 0};
    // The prefix is optional, so a bare TIFF block passes too.
    if (app1.size() >= 6 && std::memcmp(app1.data(), prefix, 6) == 0) app1 = app1.subspan(6);
    if (app1.size() < 8) return {};
    bool tiff = (app1[0] == 'I' && app1[1] == 'I') || (app1[0] == 'M' && app1[1] == 'M');
    return tiff ? std::vector<std::uint8_t>(app1.begin(), app1.end()) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> tiffFromHeifExif(std::span<const std::uint8_t> item) {
    if (item.size() < 4) return {};
    // This offset is big-endian whatever the TIFF's own order, and counts from the byte after it.
    std::uint32_t offset = (std::uint32_t(item[0]) << 24) | (std::uint32_t(item[1]) << 16) |
                           (std::uint32_t(item[2]) << 8) | item[3];
    // An offset equal to the remaining size passes, but leaves an empty span that tiffFromApp1
    // turns into an empty result.
    if (offset > item.size() - 4) return {};
    return tiffFromApp1(item.subspan(4 + offset));
}

} // namespace shrinkwell
