/*
 * Appends big-endian fields to a byte vector, splitting wider integers into halves until u8()
 * stores the high byte first. open() leaves a zero size and returns its offset; close() takes that
 * offset and fills the size in, so it must come after the box's whole content, nested boxes
 * included.
 */
#include "platform/mp4/BoxBuilder.h"

#include "runtime/Error.h"

namespace shrinkwell {

void BoxBuilder::u16(std::uint16_t v) {
    u8(std::uint8_t(v >> 8));
    u8(std::uint8_t(v));
}

void BoxBuilder::u32(std::uint32_t v) {
    u16(std::uint16_t(v >> 16));
    u16(std::uint16_t(v));
}

void BoxBuilder::u64(std::uint64_t v) {
    u32(std::uint32_t(v >> 32));
    u32(std::uint32_t(v));
}

void BoxBuilder::fourCC(std::string_view type) {
    // A short type is padded with spaces and a long one is cut to four characters.
    for (std::size_t i = 0; i < 4; ++i) u8(i < type.size() ? std::uint8_t(type[i]) : std::uint8_t(' '));
}

void BoxBuilder::box(std::string_view type, std::span<const std::uint8_t> payload) {
    auto start = open(type);
    append(payload);
    close(start);
}

std::size_t BoxBuilder::open(std::string_view type) {
    std::size_t start = bytes_.size();
    u32(0);
    fourCC(type);
    return start;
}

std::size_t BoxBuilder::openFull(std::string_view type, std::uint8_t version, std::uint32_t flags) {
    std::size_t start = open(type);
    u32(std::uint32_t(version) << 24 | (flags & 0xFFFFFF));
    return start;
}

void BoxBuilder::close(std::size_t start) {
    // The size counts the header too: an empty box gives 8.
    std::uint64_t size = bytes_.size() - start;
    // Boxes built in memory are the movie box and its parts, far below 4 GiB.
    if (size > 0xFFFFFFFFu) throw Error("The movie's index is too large to write.");
    patch32(start, std::uint32_t(size));
}

void BoxBuilder::patch32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

} // namespace shrinkwell
