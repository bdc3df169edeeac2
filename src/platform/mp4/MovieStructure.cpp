/*
 * Finds the movie box of an MP4 or QuickTime file and turns its nested, size-prefixed boxes into
 * tracks and metadata items. A scan over the top-level headers copies the movie payload into
 * memory, and everything after that walks this one buffer level by level through children. The
 * boxes it yields are views, so the buffer must outlive them, while tracks and items own copies of
 * what they hold. Fields too short to read are skipped and keep their defaults, whereas a missing
 * or oversized movie box raises ReadError.
 */
#include "platform/mp4/MovieStructure.h"

#include "runtime/AtomicFile.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/UniqueFd.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell::MovieStructure {

namespace {

std::string describe(ReadError::Kind kind, const std::string& name) {
    switch (kind) {
    case ReadError::Kind::unreadable: return "Could not read the structure of " + name;
    case ReadError::Kind::noMovieBox: return name + " has no movie box";
    }
    // Reached only by a value outside the enumeration, since the switch has no default.
    return name;
}

constexpr std::uint64_t signedLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max());

// Reads up to `count` bytes at `offset` into `out`; returns how many came back (fewer at the end).
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::uint8_t* out, std::size_t count)>;

// Hops from one top-level header to the next by the stated lengths, so the media data is never
// read. Both movieBox overloads share it and differ only in readAt.
MovieBox scanForMovieBox(std::uint64_t fileSize, const ReadAt& readAt, const std::string& name) {
    auto noMovie = [&] { return ReadError(ReadError::Kind::noMovieBox, name); };
    std::uint64_t offset = 0;
    for (;;) {
        // The first test must come first: with offset past fileSize the unsigned subtraction would
        // wrap to a huge number.
        if (offset >= fileSize || fileSize - offset < 8) throw noMovie();
        std::uint8_t header[16];
        // Sixteen bytes cover the long header form in one read. Near the end of the file 8 to 15
        // may come back, which is enough for a short header.
        std::size_t got = readAt(offset, header, sizeof header);
        if (got < 8) throw noMovie();
        ByteView head(header, got);
        std::uint32_t size = uint32(head, 0);
        std::string type = fourCC(head, 4);
        std::uint64_t remaining = fileSize - offset;
        std::uint64_t length = 0;
        std::uint64_t headerLength = 8;
        bool toEnd = false;
        if (size == 0) {
            length = remaining;
        } else if (size == 1) {
            if (got < 16) throw noMovie();
            length = uint64(head, 8);
            headerLength = 16;
            if (length < 16) throw noMovie();
            if (length > signedLimit) {
                // Does not fit a signed count: like a box that runs past the end.
                if (type != "moov") throw noMovie();
                toEnd = true;
            }
        } else {
            // Sizes 2 to 7 could not even cover the header itself, and following them would land
            // inside it.
            if (size < 8) throw noMovie();
            length = size;
        }
        if (type == "moov") {
            // A movie box of size 100 at offset 40 in a 90-byte file wants 92 bytes but has 42
            // available, so 42 are kept and cutShort is set. With toEnd the wanted count is beyond
            // reach, which also sets cutShort.
            std::uint64_t wanted = toEnd ? std::numeric_limits<std::uint64_t>::max() : length - headerLength;
            std::uint64_t available = remaining > headerLength ? remaining - headerLength : 0;
            std::uint64_t count = std::min(wanted, available);
            // The limit applies to the bytes really available, so an absurd stated length in a
            // small file is still parsed rather than refused.
            if (count > maxMovieBoxBytes) throw ReadError(ReadError::Kind::unreadable, name);
            MovieBox box;
            box.fileSize = fileSize;
            box.payload.resize(static_cast<std::size_t>(count));
            std::size_t filled = 0;
            // A read may return fewer bytes than asked for, so it is repeated until the payload is
            // full or the file ends.
            while (filled < box.payload.size()) {
                std::size_t n = readAt(offset + headerLength + filled, box.payload.data() + filled,
                                       box.payload.size() - filled);
                if (n == 0) break; // the file ended early: parse what is there
                filled += n;
            }
            box.payload.resize(filled);
            box.cutShort = filled < wanted;
            return box;
        }
        // This also keeps the next offset below fileSize, so the addition cannot overflow.
        if (length >= remaining) throw noMovie(); // nothing can follow a box that fills the file
        offset += length;
    }
}

void readMedia(ByteView mdia, MovieTrack& track);
void readSampleTable(ByteView stbl, MovieTrack& track);

// The time scale of the movie header; 0 when it does not read.
std::uint32_t movieTimescale(ByteView moov) {
    auto mvhd = firstChild(moov, "mvhd");
    if (!mvhd || mvhd->payload.empty()) return 0;
    // Version 1 stores the two dates before the time scale in 8 bytes each, version 0 in 4. After
    // the 4 bytes of version and flags that gives 4+8+8 = 20 or 4+4+4 = 12.
    std::size_t at = mvhd->payload[0] == 1 ? 20 : 12;
    return mvhd->payload.size() >= at + 4 ? uint32(mvhd->payload, at) : 0;
}

// Collects one track from its boxes in whatever order they come. Yields nothing when there are no
// boxes or no usable track ID, as other tracks could not refer to it.
std::optional<MovieTrack> track(ByteView trak, std::uint32_t movieScale) {
    auto boxes = children(trak);
    if (boxes.empty()) return std::nullopt;
    MovieTrack t;
    for (const auto& box : boxes) {
        const ByteView p = box.payload;
        if (box.type == "tkhd") {
            bool v1 = !p.empty() && p[0] == 1;
            std::size_t at = v1 ? 20 : 12;
            t.trackID = p.size() >= at + 4 ? std::int64_t(uint32(p, at)) : 0;
            // The track's length as shown, in the movie's time scale; all ones means unknown.
            std::size_t durationAt = at + 8;
            if (movieScale > 0 && p.size() >= durationAt + (v1 ? 8 : 4)) {
                std::uint64_t d = v1 ? uint64(p, durationAt) : uint32(p, durationAt);
                // A duration of 1500 at a movie scale of 600 gives 2.5 seconds. Without a movie
                // scale the duration stays unset.
                if (d != (v1 ? ~std::uint64_t(0) : 0xFFFFFFFFu)) t.duration = double(d) / movieScale;
            }
        } else if (box.type == "tref") {
            for (const auto& ref : children(p)) {
                // Looking the type up creates its entry, so a reference box without IDs still
                // shows as an empty list, and repeated boxes of one type are joined.
                auto& ids = t.references[ref.type];
                for (std::size_t at = 0; at + 4 <= ref.payload.size(); at += 4)
                    ids.push_back(std::int64_t(uint32(ref.payload, at)));
            }
        } else if (box.type == "mdia") {
            readMedia(p, t);
        }
    }
    if (t.trackID < 1) return std::nullopt;
    return t;
}

void readMedia(ByteView mdia, MovieTrack& track) {
    for (const auto& box : children(mdia)) {
        const ByteView p = box.payload;
        if (box.type == "hdlr") {
            if (p.size() >= 12) track.handlerType = fourCC(p, 8);
        } else if (box.type == "mdhd") {
            std::size_t at = (!p.empty() && p[0] == 1) ? 20 : 12;
            if (p.size() >= at + 4) track.timescale = uint32(p, at);
        } else if (box.type == "minf") {
            for (const auto& child : children(p))
                if (child.type == "stbl") readSampleTable(child.payload, track);
        }
    }
}

void readSampleTable(ByteView stbl, MovieTrack& track) {
    for (const auto& box : children(stbl)) {
        const ByteView p = box.payload;
        if (box.type == "stsd") {
            // The entries follow 4 bytes of version and flags and a 4-byte count. The check keeps
            // subspan within the payload.
            if (p.size() < 9) continue;
            auto entries = children(p.subspan(8));
            if (entries.empty()) continue;
            // Only the first sample entry describes the track; further ones are ignored.
            track.sampleEntryType = entries.front().type;
            if (track.sampleEntryType == "mebx") track.metadataKeys = metadataKeys(entries.front().payload);
        } else if (box.type == "stsz" || box.type == "stz2") {
            // Both forms of the size table keep the sample count at byte 8, so one read serves
            // them.
            if (p.size() >= 12) track.sampleCount = uint32(p, 8);
        } else if (box.type == "stss") {
            // The field stays unset without this box, which differs from zero: in the format, a
            // missing table means that every sample is a sync sample.
            if (p.size() >= 8) track.syncSampleCount = uint32(p, 4);
        }
    }
}

std::string text(ByteView bytes) {
    return sanitizeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

ReadError::ReadError(Kind kind, std::string fileName)
    : Error(describe(kind, fileName)), kind_(kind), fileName_(std::move(fileName)) {}

std::uint32_t uint32(ByteView d, std::size_t at) {
    // Each byte is widened before the shift, because a plain byte becomes a signed int and 0x80 <<
    // 24 would not fit it. The bytes 00 00 01 02 give 258.
    return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 | std::uint32_t(d[at + 2]) << 8 |
           std::uint32_t(d[at + 3]);
}

std::uint64_t uint64(ByteView d, std::size_t at) {
    return std::uint64_t(uint32(d, at)) << 32 | uint32(d, at + 4);
}

std::string fourCC(ByteView d, std::size_t at) { return text(d.subspan(at, 4)); }

std::vector<Box> children(ByteView data) {
    std::vector<Box> boxes;
    std::size_t pos = 0;
    // Every accepted length is at least 8 and at most what remains, so pos always advances and
    // never passes the end, and the subtraction cannot wrap.
    while (data.size() - pos >= 8) {
        std::uint64_t remaining = data.size() - pos;
        std::uint32_t size = uint32(data, pos);
        std::uint64_t length = size;
        std::size_t header = 8;
        if (size == 0) {
            length = remaining;
        } else if (size == 1) {
            if (remaining < 16) break;
            length = uint64(data, pos + 8);
            header = 16;
            if (length < 16) break;
        } else if (size < 8) {
            break;
        }
        // A box that overruns its parent is dropped, not clipped; only the top-level movie box may
        // be cut short.
        if (length > remaining) break;
        boxes.push_back(Box{fourCC(data, pos + 4), data.subspan(pos + header, std::size_t(length) - header),
                            uint32(data, pos + 4)});
        pos += std::size_t(length);
    }
    return boxes;
}

std::optional<Box> firstChild(ByteView data, std::string_view type) {
    for (auto& box : children(data))
        if (box.type == type) return box;
    return std::nullopt;
}

MovieBox movieBox(const fs::path& file) {
    const std::string name = displayPath(file.filename());
    // A failing close is of no consequence for a read. Not blocking: opening a FIFO would wait for
    // a writer for ever, before the check below could refuse it.
    UniqueFd f(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st{};
    if (!f.valid() || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw ReadError(ReadError::Kind::unreadable, name);
    // If the seek fails the size counts as 0, and the scan then reports that there is no movie
    // box.
    off_t end = ::lseek(f.get(), 0, SEEK_END);
    std::uint64_t fileSize = end < 0 ? 0 : std::uint64_t(end);
    return scanForMovieBox(fileSize, [&](std::uint64_t offset, std::uint8_t* out, std::size_t count) {
        for (;;) {
            // The offset is passed with each read, so the position left at the end by lseek does
            // not matter.
            ssize_t n = ::pread(f.get(), out, count, off_t(offset));
            if (n >= 0) return std::size_t(n);
            if (errno != EINTR) throwFileError("read", file, errno);
        }
    }, name);
}

MovieBox movieBox(ByteView bytes, const std::string& name) {
    return scanForMovieBox(bytes.size(), [&](std::uint64_t offset, std::uint8_t* out, std::size_t count) {
        if (offset >= bytes.size()) return std::size_t(0);
        std::size_t n = std::min<std::uint64_t>(count, bytes.size() - offset);
        std::copy_n(bytes.data() + offset, n, out);
        return n;
    }, name);
}

std::vector<MovieTrack> tracks(const fs::path& file) { return tracks(movieBox(file).payload); }

std::vector<MovieTrack> tracksOrNone(const fs::path& file) {
    return readOrAbsent([&] { return tracks(file); }).value_or(std::vector<MovieTrack>{});
}

// The movie's time scale is read first because the track headers count their durations in it.
// Unusable tracks are left out, so an index into the result need not match the position among the
// "trak" boxes.
std::vector<MovieTrack> tracks(ByteView moov) {
    std::vector<MovieTrack> result;
    const std::uint32_t scale = movieTimescale(moov);
    for (const auto& box : children(moov))
        if (box.type == "trak")
            if (auto t = track(box.payload, scale)) result.push_back(std::move(*t));
    return result;
}

std::vector<std::string> metadataKeys(ByteView entry) {
    std::vector<std::string> keys;
    if (entry.size() <= 8) return keys;
    // The first 8 bytes are the fields common to all sample entries. Below them the nesting is
    // keys, one box per key, then "keyd", whose first 4 bytes are the namespace.
    for (const auto& table : children(entry.subspan(8))) {
        if (table.type != "keys") continue;
        for (const auto& key : children(table.payload))
            for (const auto& decl : children(key.payload))
                if (decl.type == "keyd" && decl.payload.size() > 4) keys.push_back(text(decl.payload.subspan(4)));
    }
    return keys;
}

namespace {

// One QuickTime metadata box: its key table and the item list indexed by it.
void readMetadataBox(ByteView meta, std::vector<MetadataItem>& items) {
    ByteView body = meta;
    // QuickTime's meta box has no version and flags; the ISO form has four bytes of them first.
    if (body.size() >= 8) {
        // In the QuickTime form bytes 4 to 7 hold the first child's type. In the ISO form they
        // hold that child's size, which matches none of these names.
        std::string first = fourCC(body, 4);
        if (first != "hdlr" && first != "keys" && first != "ilst") body = body.subspan(4);
    }
    auto keysBox = firstChild(body, "keys");
    auto list = firstChild(body, "ilst");
    if (!keysBox || !list) return;

    std::vector<std::string> identifiers;
    ByteView k = keysBox->payload;
    if (k.size() < 8) return;
    std::uint32_t count = uint32(k, 4);
    std::size_t pos = 8;
    // The stated count is only an upper bound; the bytes present limit the loop too.
    while (identifiers.size() < count && k.size() - pos >= 8) {
        std::uint32_t size = uint32(k, pos);
        // Stopping here keeps the earlier keys at their right indexes, and items that point past
        // them are skipped below.
        if (size < 8 || size > k.size() - pos) break;
        identifiers.push_back(fourCC(k, pos + 4) + "/" + text(k.subspan(pos + 8, size - 8)));
        pos += size;
    }
    for (const auto& item : children(list->payload)) {
        // Item types are 1-based indexes into the key table: type 2 takes identifiers[1].
        if (item.rawType < 1 || item.rawType > identifiers.size()) continue;
        auto data = firstChild(item.payload, "data");
        // The value follows a 4-byte type indicator and a 4-byte locale.
        if (!data || data->payload.size() < 8) continue;
        auto value = data->payload.subspan(8);
        // The type indicator's low 24 bits are the well-known type; the top byte is a set number.
        items.push_back({identifiers[item.rawType - 1], uint32(data->payload, 0) & 0xFFFFFF, {value.begin(), value.end()}});
    }
}

} // namespace

std::vector<MetadataItem> metadataItems(ByteView moov) {
    // Cameras write moov/meta; other writers put the same table under moov/udta/meta.
    std::vector<MetadataItem> items;
    // The user data goes first so that, in metadataValues, an item from moov/meta replaces one
    // with the same identifier.
    if (auto udta = firstChild(moov, "udta"))
        if (auto meta = firstChild(udta->payload, "meta")) readMetadataBox(meta->payload, items);
    if (auto meta = firstChild(moov, "meta")) readMetadataBox(meta->payload, items);
    return items;
}

std::map<std::string, std::vector<std::uint8_t>> metadataValues(ByteView moov) {
    std::map<std::string, std::vector<std::uint8_t>> values;
    for (auto& item : metadataItems(moov)) values[item.identifier] = std::move(item.value);
    return values;
}

std::map<std::string, std::vector<std::uint8_t>> metadataValues(const fs::path& file) noexcept {
    using Values = std::map<std::string, std::vector<std::uint8_t>>;
    return readOrAbsent([&] { return metadataValues(movieBox(file).payload); }).value_or(Values{});
}

} // namespace shrinkwell::MovieStructure
