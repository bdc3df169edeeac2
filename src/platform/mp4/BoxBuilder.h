#pragma once
// Writes MP4/QuickTime boxes into a byte buffer: big-endian fields, nested boxes whose sizes are
// filled in when they are closed.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace shrinkwell {

class BoxBuilder {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void fourCC(std::string_view type);
    void append(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    // Appends a whole box: header and payload.
    void box(std::string_view type, std::span<const std::uint8_t> payload);

    // Opens a box; returns where it starts, for close().
    std::size_t open(std::string_view type);
    // A full box: version and flags follow the header.
    std::size_t openFull(std::string_view type, std::uint8_t version, std::uint32_t flags = 0);
    void close(std::size_t start);
    // Overwrites four bytes written earlier (a count known only at the end).
    void patch32(std::size_t at, std::uint32_t v);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace shrinkwell
