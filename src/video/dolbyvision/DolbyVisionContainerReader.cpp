/*
 * Cuts each video sample out of the mapped file, takes the RPU that ends it, decodes that and
 * hashes the resulting lines. The steps build on each other: lastRPUUnit finds the stored unit,
 * lastRPU strips its header and escape bytes, and read decodes and digests the rest. A sample
 * without an RPU still yields a frame, so frame counts and times stay complete.
 */
#include "video/dolbyvision/DolbyVisionContainerReader.h"

#include "runtime/MappedFile.h"
#include "video/dolbyvision/DolbyVisionRPUDecoder.h"
#include "video/movie/MovieSampleTable.h"

namespace shrinkwell::DolbyVisionContainerReader {

Result read(const std::filesystem::path& file, ExtensionBlocks extensionBlocks) {
    auto table = MovieSampleTable::video(file);
    auto timeBase = TimeBase::parse("1/" + std::to_string(table.timescale));
    if (!timeBase) throw MovieSampleTable::ReadError("time scale");
    MappedFile mapped(file);
    auto bytes = mapped.bytes();
    DolbyVisionRPUDecoder decoder;
    const auto noLines = DolbyVisionRPUDecoder::Frame::hash({});

    Result result{{}, *timeBase};
    result.frames.reserve(table.samples.size());
    for (const auto& sample : table.samples) {
        // The size is held against the bytes left after the offset, because adding the two could
        // overflow. The sign tests must come before the unsigned casts.
        if (sample.offset < 0 || sample.size < 0 || std::uint64_t(sample.offset) > bytes.size() ||
            std::uint64_t(sample.size) > bytes.size() - std::uint64_t(sample.offset))
            throw MovieSampleTable::ReadError("sample outside the file");
        auto rpu = lastRPU(bytes, sample.offset, sample.size, int(table.nalLengthSize));
        if (!rpu) {
            result.frames.push_back({sample.presentation, false, noLines});
            continue;
        }
        auto frame = decoder.decode(*rpu);
        auto lines = std::move(frame.lines);
        // Extension lines follow the main lines and change the digest, so two files are comparable
        // only when read with the same setting.
        if (extensionBlocks == ExtensionBlocks::included)
            lines.insert(lines.end(), frame.extensions.begin(), frame.extensions.end());
        result.frames.push_back({sample.presentation, true, DolbyVisionRPUDecoder::Frame::hash(lines)});
    }
    return result;
}

std::optional<std::vector<std::uint8_t>> lastRPU(ByteView file, std::int64_t offset, std::int64_t size,
                                                 int lengthSize) {
    auto unit = lastRPUUnit(file.subspan(std::size_t(offset), std::size_t(size)), lengthSize);
    if (!unit) return std::nullopt;
    // Skips the two-byte NAL header; lastRPUUnit returns only units of at least three bytes.
    return unescaped(unit->subspan(2));
}

std::optional<ByteView> lastRPUUnit(ByteView sample, int lengthSize) {
    std::size_t at = 0, units = 0;
    ByteView last;
    // at never passes the sample's end, so the subtraction cannot wrap. A tail shorter than a
    // length field is ignored.
    while (lengthSize > 0 && sample.size() - at >= std::size_t(lengthSize)) {
        std::uint64_t length = 0;
        // Big-endian: the bytes 00 00 01 02 give 258.
        for (int i = 0; i < lengthSize; ++i) length = length << 8 | sample[at + i];
        at += std::size_t(lengthSize);
        if (length > sample.size() - at) throw MovieSampleTable::ReadError("NAL unit outside its sample");
        if (length > 0) last = sample.subspan(at, std::size_t(length)), ++units;
        at += std::size_t(length);
    }
    // The type sits in bits 1 to 6 of the first byte (0x7C >> 1 is 62), and the second byte's low
    // three bits hold the temporal id plus one.
    bool isRPU = units >= 2 && last.size() >= 3 && (last[0] & 0x7E) == 0x7C && (last[0] & 1) == 0 &&
                 (last[1] & 0xF8) == 0 && (last[1] & 7) == 1;
    if (!isRPU) return std::nullopt;
    return last;
}

std::vector<std::uint8_t> unescaped(ByteView bytes) {
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size());
    int zeros = 0;
    for (auto b : bytes) {
        if (b == 0x03 && zeros >= 2) {
            // The count restarts after a removed byte, so 00 00 03 03 becomes 00 00 03 and the
            // second 03 stays.
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

} // namespace shrinkwell::DolbyVisionContainerReader
