/*
 * Edits a movie held whole in one string: it finds the path from the movie box to the first video
 * sample entry, appends the new boxes at that entry's end and enlarges each enclosing box to
 * match. The found boxes are views into the string, so their positions are worked out before the
 * string changes. Sample data keeps its place, because chunk offsets count from the start of the
 * file.
 */
#include "video/live/SampleEntryPatch.h"

#include "runtime/AtomicFile.h"
#include "runtime/Error.h"
#include "video/live/LiveVideoFormat.h"
#include "runtime/UninheritedFile.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace shrinkwell::SampleEntryPatch {

using namespace MovieStructure;

namespace {

// A box found inside the file: where its header starts and how long the header is.
struct Place {
    std::size_t start = 0;
    std::size_t header = 8;
    Box box;
};

ByteView bytes(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// The position is a pointer difference, so box must be a view into this very string, not into a
// copy.
Place placeOf(const std::string& file, const Box& box) {
    auto at = std::size_t(reinterpret_cast<const char*>(box.payload.data()) - file.data());
    ByteView data = bytes(file);
    // A 16-byte header has 1 as its 32-bit size and the real size in 64 bits after the type: for
    // 100 payload bytes, 1 at at - 16 and 116 at at - 8. Both are tested, since before a plain
    // header the first lies in unrelated data.
    bool large = at >= 16 && uint32(data, at - 16) == 1 && uint64(data, at - 8) == box.payload.size() + 16;
    std::size_t header = large ? 16 : 8;
    return {at - header, header, box};
}

// The movie box, then the boxes down to the first video sample entry.
std::vector<Box> chainToVideoEntry(ByteView file) {
    auto moov = firstChild(file, "moov");
    if (!moov) return {};
    auto chain = LiveVideoFormat::entryChain(moov->payload);
    if (!chain.empty()) chain.insert(chain.begin(), *moov);
    return chain;
}

// Sizes are big-endian: 300 in the 4-byte field becomes 00 00 01 2C.
void putSize(std::string& data, std::size_t at, std::uint64_t size, std::size_t header) {
    std::size_t field = header == 16 ? at + 8 : at;
    int width = header == 16 ? 8 : 4;
    for (int i = 0; i < width; ++i) data[field + std::size_t(i)] = char(size >> (8 * (width - 1 - i)));
}

std::string readWhole(const fs::path& movie) {
    UninheritedInput in(movie, std::ios::binary);
    if (!in) throw Error("Could not read “" + movie.filename().string() + "”; check that the file is still there.");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

void addToVideoEntry(const fs::path& movie, const std::vector<Addition>& boxes) {
    std::string file = readWhole(movie);
    auto chain = chainToVideoEntry(bytes(file));
    if (chain.empty()) throw Error("“" + movie.filename().string() + "” has no video track to describe; make the copy again.");
    std::vector<Place> places;
    for (const auto& box : chain) places.push_back(placeOf(file, box));

    std::string added;
    for (const auto& box : boxes) {
        std::string header(4, '\0');
        putSize(header, 0, 8 + box.payload.size(), 8);
        added += header + box.type.substr(0, 4) + std::string(box.payload.begin(), box.payload.end());
    }

    const Place& moov = places.front();
    const std::size_t moovSize = moov.header + moov.box.payload.size();
    std::string newMoov = file.substr(moov.start, moovSize);
    // The insertion lies inside every box on the path, so each of them grows by the full length
    // added; their siblings keep their sizes.
    for (const auto& p : places)
        putSize(newMoov, p.start - moov.start, p.header + p.box.payload.size() + added.size(), p.header);
    const Place& entry = places.back();
    newMoov.insert(entry.start - moov.start + entry.header + entry.box.payload.size(), added);

    if (moov.start + moovSize == file.size()) {
        file.replace(moov.start, moovSize, newMoov);
    } else {
        // The old movie box stays as free space, so every chunk offset stays true.
        file.replace(moov.start + 4, 4, "free");
        file += newMoov;
    }
    AtomicFile::write(movie, file);
}

} // namespace shrinkwell::SampleEntryPatch
