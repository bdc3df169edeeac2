/*
 * Changes the moov box of an existing movie and leaves the media bytes as they are.
 * replaceMovieBox finds the box, has a builder produce a new one, and writes the file anew around
 * it through MovieOutput. The movieWith... functions are such builders: each copies moov child by
 * child, alters its own part, and sends every track's chunk offsets through the given shift. A
 * builder may run several times for one rewrite with different shifts, so its result must depend
 * on its arguments alone.
 */
#include "platform/mp4/MovieRewrite.h"

#include "platform/mp4/MovieBoxWriter.h"
#include "platform/mp4/MovieOutput.h"
#include "runtime/Utf8.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace shrinkwell::MovieAssembler {

using namespace MovieStructure;

namespace {

// Rewrites a chunk offset table with every offset past the movie box moved; a 32-bit table whose
// offsets no longer fit becomes a 64-bit one.
void writeShiftedOffsets(BoxBuilder& b, const Box& box, const OffsetShift& edit) {
    ByteView p = box.payload;
    bool large = box.type == "co64";
    std::size_t width = large ? 8 : 4;
    std::uint64_t count = p.size() >= 8 ? uint32(p, 4) : 0;
    // A table claiming more entries than its bytes can hold is copied untouched. Dividing the
    // bytes by the width, rather than multiplying the count, cannot overflow.
    if (p.size() < 8 || (p.size() - 8) / width < count) {
        b.box(box.type, p);
        return;
    }
    std::vector<std::uint64_t> offsets(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t o = large ? uint64(p, 8 + 8 * i) : uint32(p, 8 + 4 * i);
        // Only data behind the old movie box moves. With movedFrom 1000 and shift 12, offset 5000
        // becomes 5012 and offset 40 stays. The sum is signed because the box can also shrink.
        offsets[i] = o >= edit.movedFrom ? std::uint64_t(std::int64_t(o) + edit.shift) : o;
    }
    // A shift of 12 takes 4294967290 to 4294967302, past the 32-bit limit, so the table turns into
    // co64 and gains 4 bytes per entry. A co64 table never goes back to 32 bits.
    large |= std::any_of(offsets.begin(), offsets.end(), [](std::uint64_t o) { return o > uint32Max; });
    auto start = b.openFull(large ? "co64" : "stco", 0);
    b.u32(std::uint32_t(count));
    for (auto o : offsets) large ? b.u64(o) : b.u32(std::uint32_t(o));
    b.close(start);
}

// Descends only through mdia, minf and stbl, the path to the offset tables; every other box is
// copied whole.
void writeWithShiftedOffsets(BoxBuilder& b, const Box& container, const OffsetShift& edit) {
    auto start = b.open(container.type);
    for (const auto& box : children(container.payload)) {
        if (box.type == "mdia" || box.type == "minf" || box.type == "stbl") writeWithShiftedOffsets(b, box, edit);
        else if (box.type == "stco" || box.type == "co64") writeShiftedOffsets(b, box, edit);
        else b.box(box.type, box.payload);
    }
    b.close(start);
}

void writeTrackWithShiftedOffsets(BoxBuilder& b, const Box& trak, const OffsetShift& edit) {
    auto start = b.open("trak");
    for (const auto& child : children(trak.payload)) {
        if (child.type == "mdia") writeWithShiftedOffsets(b, child, edit);
        else b.box(child.type, child.payload);
    }
    b.close(start);
}

// QuickTime's metadata box has no version and flags; the ISO form has four bytes of them first.
ByteView metadataBody(ByteView meta) {
    // In QuickTime's form the first child's type stands at byte 4. In the ISO form the version and
    // flags push it to byte 8 and byte 4 holds the child's size, which matches none of these
    // names, so four bytes are skipped.
    if (meta.size() >= 8) {
        std::string first = fourCC(meta, 4);
        if (first != "hdlr" && first != "keys" && first != "ilst") return meta.subspan(4);
    }
    return meta;
}

// Copies the reference lists and adds `edit.to` at the end of the one with the edit's type: 2, 3
// with 4 becomes 2, 3, 4, while 2, 3 with 3 stays the same, so repeating the edit changes nothing.
// Without a tref, or without a list of that type, a new list is made.
void writeReferenceList(BoxBuilder& b, std::optional<ByteView> tref, const ReferenceEdit& edit) {
    auto start = b.open("tref");
    bool added = false;
    for (const auto& ref : tref ? children(*tref) : std::vector<Box>{}) {
        if (ref.type != edit.type) {
            b.box(ref.type, ref.payload);
            continue;
        }
        auto list = b.open(ref.type);
        bool present = false;
        for (std::size_t at = 0; at + 4 <= ref.payload.size(); at += 4) {
            b.u32(uint32(ref.payload, at));
            present |= uint32(ref.payload, at) == edit.to;
        }
        if (!present) b.u32(std::uint32_t(edit.to));
        b.close(list);
        // Set even when the id was already there: it means that a list of this type exists and no
        // new one is needed.
        added = true;
    }
    if (!added) {
        auto list = b.open(edit.type);
        b.u32(std::uint32_t(edit.to));
        b.close(list);
    }
    b.close(start);
}

// A box at the top level of the file; the size includes its header.
struct TopBox {
    std::uint64_t offset = 0, size = 0;
    std::string type;
};

// Reads only the box headers, hopping from one to the next. It stops at the first size that cannot
// be right, so the result may cover just the front of a damaged file.
std::vector<TopBox> topLevelBoxes(const SourceMovie& movie) {
    std::vector<TopBox> boxes;
    std::uint64_t offset = 0;
    while (movie.fileSize() - offset >= 8) {
        std::uint8_t header[16] = {};
        std::size_t want = std::size_t(std::min<std::uint64_t>(16, movie.fileSize() - offset));
        MovieOutput::readExactly(movie.fd(), movie.path(), offset, std::span(header, want));
        ByteView h(header, want);
        std::uint64_t size = uint32(h, 0);
        // Size 1 means the real size is in the 8 bytes after the type; size 0 means the box runs
        // to the end of the file.
        if (size == 1) size = want >= 16 ? uint64(h, 8) : 0;
        else if (size == 0) size = movie.fileSize() - offset;
        // Checked against what remains, so the offset never passes the file size and the unsigned
        // subtraction in the loop cannot wrap.
        if (size < 8 || size > movie.fileSize() - offset) break;
        boxes.push_back({offset, size, fourCC(h, 4)});
        offset += size;
    }
    return boxes;
}

// Whether a taken header brings its language along with its dates.
enum class TakenLanguage { no, yes };

// Puts another header's dates into the box's own, keeping its id, time scale and duration.
// `middle` is the number of bytes between dates and duration, 8 for tkhd and 4 for mdhd. If either
// header could not be parsed, the box is copied unchanged.
void writeTakenHeader(BoxBuilder& b, const Box& box, std::size_t middle, const std::optional<HeaderFields>& from,
                      TakenLanguage language) {
    auto own = parseHeader(box.payload, middle);
    if (!own || !from) {
        b.box(box.type, box.payload);
        return;
    }
    own->created = from->created;
    own->modified = from->modified;
    // In a media header the two bytes after the duration are the language code; a track header has
    // none there.
    if (language == TakenLanguage::yes && own->rest.size() >= 2 && from->rest.size() >= 2)
        std::copy_n(from->rest.begin(), 2, own->rest.begin());
    writeHeader(b, box.type, *own);
}

} // namespace

// Gives the children only if they reach the last byte of `data`. Bytes left over would vanish when
// a container is rebuilt from its children, so the caller gets nothing instead. Empty data counts
// as whole.
std::optional<std::vector<Box>> wholeChildren(ByteView data) {
    auto boxes = children(data);
    const std::uint8_t* end = boxes.empty() ? data.data() : boxes.back().payload.data() + boxes.back().payload.size();
    if (end != data.data() + data.size()) return std::nullopt;
    return boxes;
}

std::vector<std::uint8_t> movieWithReference(ByteView moov, const ReferenceEdit& edit, const OffsetShift& shift) {
    BoxBuilder b;
    auto start = b.open("moov");
    for (const auto& box : children(moov)) {
        if (box.type != "trak") {
            b.box(box.type, box.payload);
            continue;
        }
        auto tkhd = firstChild(box.payload, "tkhd");
        bool target = tkhd && SourceMovie::trackID(tkhd->payload) == edit.from;
        auto trak = b.open("trak");
        auto tref = firstChild(box.payload, "tref");
        for (const auto& child : children(box.payload)) {
            if (child.type == "tref" && target) {
                writeReferenceList(b, child.payload, edit);
            } else if (child.type == "mdia") {
                // The track has no tref, so one is made just ahead of its media box. The offsets
                // are shifted in every track, not just the target, since all media data moves
                // together.
                if (target && !tref) writeReferenceList(b, std::nullopt, edit);
                writeWithShiftedOffsets(b, child, shift);
            } else {
                b.box(child.type, child.payload);
            }
        }
        b.close(trak);
    }
    b.close(start);
    return b.take();
}

// Gathers what movieWithHeaders takes from another movie's track. The handler box is kept as a
// view, so the bytes behind `trak` must outlive the result. Its name starts after 24 fixed bytes,
// hence the size check.
HeaderSource headerSource(ByteView trak) {
    HeaderSource h;
    if (auto tkhd = firstChild(trak, "tkhd")) h.tkhd = parseHeader(tkhd->payload, 8);
    if (auto mdia = firstChild(trak, "mdia")) {
        if (auto mdhd = firstChild(mdia->payload, "mdhd")) h.mdhd = parseHeader(mdhd->payload, 4);
        if (auto hdlr = firstChild(mdia->payload, "hdlr"); hdlr && hdlr->payload.size() >= 24) h.hdlr = hdlr->payload;
    }
    return h;
}

std::vector<std::uint8_t> movieWithHeaders(ByteView moov, const std::map<std::size_t, HeaderSource>& sources,
                                           const OffsetShift& shift) {
    BoxBuilder b;
    auto start = b.open("moov");
    std::size_t index = 0;
    for (const auto& box : children(moov)) {
        if (box.type != "trak") {
            b.box(box.type, box.payload);
            continue;
        }
        // Sources are keyed by a track's place among the trak boxes, counted from 0, not by its
        // id. The index moves on for tracks without a source too.
        auto found = sources.find(index++);
        if (found == sources.end()) {
            writeTrackWithShiftedOffsets(b, box, shift);
            continue;
        }
        auto trak = b.open("trak");
        for (const auto& child : children(box.payload)) {
            if (child.type == "tkhd") {
                writeTakenHeader(b, child, 8, found->second.tkhd, TakenLanguage::no);
            } else if (child.type == "mdia") {
                writeContainer(b, "mdia", child.payload, [&](const Box& part) {
                    if (part.type == "mdhd") writeTakenHeader(b, part, 4, found->second.mdhd, TakenLanguage::yes);
                    else if (part.type == "hdlr" && found->second.hdlr && part.payload.size() >= 24) {
                        // The first 24 bytes, which include the handler type, stay the track's
                        // own; only the name after them is taken.
                        auto h = b.open("hdlr");
                        b.append(part.payload.first(24));
                        b.append(found->second.hdlr->subspan(24));
                        b.close(h);
                    } else if (part.type == "minf") writeWithShiftedOffsets(b, part, shift);
                    else return false;
                    return true;
                });
            } else {
                b.box(child.type, child.payload);
            }
        }
        b.close(trak);
    }
    b.close(start);
    return b.take();
}

// Looks in the first user data box for a metadata box with a Keys list. The returned box points
// into `moov`, and movieWithKeysAtMovieLevel relies on that address.
std::optional<Box> userDataKeys(ByteView moov) {
    if (auto udta = firstChild(moov, "udta"))
        for (const auto& box : children(udta->payload))
            if (box.type == "meta" && firstChild(metadataBody(box.payload), "keys")) return box;
    return std::nullopt;
}

std::vector<std::uint8_t> movieWithKeysAtMovieLevel(ByteView moov, const OffsetShift& shift) {
    auto keys = userDataKeys(moov); // in the first user data box
    BoxBuilder b;
    auto start = b.open("moov");
    for (const auto& box : children(moov)) {
        if (box.type == "trak") {
            writeTrackWithShiftedOffsets(b, box, shift);
        } else if (box.type == "udta" && keys) {
            // The user data keeps its other boxes; one left empty goes.
            auto rest = children(box.payload);
            // Both boxes are views of the same bytes, so an equal payload address identifies the
            // very box found above, even beside another metadata box.
            std::erase_if(rest, [&](const Box& child) { return child.payload.data() == keys->payload.data(); });
            if (!rest.empty()) {
                auto udta = b.open("udta");
                // By the raw type: user data names its items with bytes like '©' that the text type loses.
                for (const auto& child : rest) {
                    // Splits the type into its four bytes, highest first: 0xA96E616D gives 0xA9
                    // and then "nam".
                    const std::uint32_t t = child.rawType;
                    b.box(std::string{char(t >> 24), char(t >> 16), char(t >> 8), char(t)}, child.payload);
                }
                b.close(udta);
            }
            b.box("meta", metadataBody(keys->payload)); // in QuickTime's form, as cameras write it
            // Only the first user data box gives up its list; any later one takes the branch below
            // and is copied.
            keys.reset();
        } else {
            b.box(box.type, box.payload);
        }
    }
    b.close(start);
    return b.take();
}

void replaceMovieBox(const fs::path& moviePath,
                     const std::function<std::vector<std::uint8_t>(ByteView moov, const OffsetShift&)>& build,
                     const SourceMovie& movie) {
    auto top = topLevelBoxes(movie);
    auto moov = std::find_if(top.begin(), top.end(), [](const TopBox& b) { return b.type == "moov"; });
    if (moov == top.end())
        throw Error(quotedName(moviePath) + " has damaged boxes that would be lost by rewriting it; it was not changed.");
    // Offsets from the end of the old box onward are the ones that move. The first round builds
    // with no shift, just to learn the new size.
    OffsetShift shift{moov->offset + moov->size, 0};
    std::vector<std::uint8_t> rewritten;
    // Moving the offsets can widen a table, which moves them again: repeat until the size settles.
    for (int round = 0; round < 4; ++round) {
        rewritten = build(movie.movieBox(), shift);
        std::int64_t grown = std::int64_t(rewritten.size()) - std::int64_t(moov->size);
        // Settled when the box grew by exactly the shift it was built with. From 1000 to 1012
        // bytes, round one finds 12 against 0 and round two 12 against 12. If that shift widens a
        // table, a further round accounts for the extra bytes.
        if (grown == shift.shift) break;
        shift.shift = grown;
    }
    // Nothing changed, so the file is not rewritten. The first 8 bytes are the new box's header,
    // which movieBox() does not include.
    if (rewritten.size() == moov->size &&
        std::equal(rewritten.begin() + 8, rewritten.end(), movie.movieBox().begin()))
        return;

    // The bytes before and after moov are copied as they are, with the new box between them. The
    // source is read through its open descriptor, and the path changes hands only at commit.
    MovieOutput out(moviePath);
    out.copyFrom(movie.fd(), movie.path(), 0, moov->offset);
    out.write(rewritten);
    out.copyFrom(movie.fd(), movie.path(), moov->offset + moov->size, movie.fileSize() - moov->offset - moov->size);
    out.commit();
}

} // namespace shrinkwell::MovieAssembler
