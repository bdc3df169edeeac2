/*
 * Reads a HEIF file into items, properties, associations and references, answers lookups on them,
 * takes edits, and writes a new file from the result. Parsing keeps the source bytes and records
 * where an item's data lies in them; data() copies those bytes when asked, while items added later
 * bring their own. Property indexes count from 1 as in the file, so lookups subtract 1, and 0 is
 * dropped while parsing. Edits append to the item and property lists, which keeps earlier indexes
 * valid. serialize() works out new locations for the whole file, and damaged input ends in a
 * ParseError.
 */
#include "platform/image/HeifFile.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>

namespace shrinkwell {

namespace {

// Caps keep a hostile file from making us allocate or loop without bound; real photos have a few
// hundred items at most.
constexpr std::size_t maxItems = 16384;
// Counted per item. The field itself could state up to 65535.
constexpr std::size_t maxExtents = 4096;
// Also the cap on the boxes directly inside one container, see boxesIn.
constexpr std::size_t maxProperties = 65536;
constexpr std::size_t maxReferences = 16384;

// `what` is a clause without a capital or full stop, since it lands in the middle of the sentence.
[[noreturn]] void fail(const std::string& what) {
    throw HeifFile::ParseError("The HEIF file is damaged: " + what + ".");
}

// Reads big-endian fields from a span and fails instead of reading past its end.
class Reader {
public:
    // Holds a view, not a copy: the bytes must outlive the reader and the spans it hands out.
    explicit Reader(ByteSpan data) : data_(data) {}

    std::size_t position() const { return at_; }
    std::size_t remaining() const { return data_.size() - at_; }
    bool atEnd() const { return at_ >= data_.size(); }

    // Most significant byte first: 01 02 read with size 2 gives 258. A size of 0 gives 0 and moves
    // nothing, which the optional iloc fields rely on. Sizes above 8 would push bits out of the
    // value.
    std::uint64_t number(int size) {
        need(std::size_t(size));
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) value = (value << 8) | data_[at_++];
        return value;
    }
    std::uint8_t u8() { return std::uint8_t(number(1)); }
    std::uint16_t u16() { return std::uint16_t(number(2)); }
    std::uint32_t u32() { return std::uint32_t(number(4)); }
    std::uint64_t u64() { return number(8); }
    std::string fourCC() {
        need(4);
        std::string s(reinterpret_cast<const char*>(&data_[at_]), 4);
        at_ += 4;
        return s;
    }
    // A null-terminated string; an unterminated one runs to the end.
    std::string cString() {
        std::size_t end = at_;
        while (end < data_.size() && data_[end] != 0) ++end;
        std::string s(reinterpret_cast<const char*>(data_.data() + at_), end - at_);
        // Steps over the terminator but never past the end, so remaining() cannot wrap below zero.
        // At the end of the data the result is an empty string.
        at_ = std::min(end + 1, data_.size());
        return s;
    }
    ByteSpan take(std::size_t count) {
        need(count);
        ByteSpan s = data_.subspan(at_, count);
        at_ += count;
        return s;
    }

private:
    ByteSpan data_;
    std::size_t at_ = 0;

    // Compares with what is left instead of adding to the position, so a huge count cannot wrap
    // around and pass.
    void need(std::size_t count) const {
        if (count > remaining()) fail("a box ends early");
    }
};

// Both spans are views into the data given to boxesIn. `whole` includes the header of 8 or 16
// bytes, `payload` starts after it.
struct Box {
    std::string type;
    ByteSpan whole;
    ByteSpan payload;
};

// Splits a span into its boxes. A size of 0 runs to the end.
std::vector<Box> boxesIn(ByteSpan data) {
    std::vector<Box> boxes;
    Reader r(data);
    while (!r.atEnd()) {
        std::size_t start = r.position();
        if (r.remaining() < 8) fail("a box header is cut short");
        std::uint64_t size = r.u32();
        std::string type = r.fourCC();
        std::size_t header = 8;
        // A size of 1 announces a 64-bit size after the type, which makes the header 16 bytes
        // long.
        if (size == 1) {
            size = r.u64();
            header = 16;
        } else if (size == 0) {
            size = data.size() - start;
        }
        // A size below the header would make the subtraction further down wrap, and one past the
        // end would reach into foreign bytes. A stated size of 4 with an 8-byte header fails here.
        if (size < header || size > data.size() - start) fail("the box \"" + type + "\" has a wrong size");
        ByteSpan whole = data.subspan(start, std::size_t(size));
        boxes.push_back({type, whole, whole.subspan(header)});
        // The header is already consumed, so this skips just the payload. A box takes at least 8
        // bytes, so the loop moves forward on each round.
        r.take(std::size_t(size) - header);
        if (boxes.size() > maxProperties) fail("too many boxes");
    }
    return boxes;
}

struct FullBox {
    std::uint8_t version = 0;
    std::uint32_t flags = 0;
};

// Consumes the first four bytes of a full box and leaves the reader at its fields: 0x01000003 is
// version 1 with flags 3.
FullBox fullBox(Reader& r) {
    std::uint32_t word = r.u32();
    return {std::uint8_t(word >> 24), word & 0xFFFFFF};
}

// --- writing ---

class Writer {
public:
    // Writes the low `size` bytes, most significant first: 0x1234 with size 2 becomes 12 34.
    // Higher bits are dropped, so the caller has to pick a width that holds the value.
    void number(std::uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i) out_.push_back(std::uint8_t(value >> (8 * i)));
    }
    void u8(std::uint64_t v) { number(v, 1); }
    void u16(std::uint64_t v) { number(v, 2); }
    void u32(std::uint64_t v) { number(v, 4); }
    // A nul-terminated string.
    void text(const std::string& s) {
        fourCC(s);
        out_.push_back(0);
    }
    // A box or item type: its characters without a terminator.
    void fourCC(const std::string& s) { out_.insert(out_.end(), s.begin(), s.end()); }
    void bytes(ByteSpan b) { out_.insert(out_.end(), b.begin(), b.end()); }
    Bytes& out() { return out_; }

private:
    Bytes out_;
};

// The size field counts its own 8 header bytes: a payload of 4 bytes gives a box of size 12.
Bytes box(const std::string& type, const Bytes& payload) {
    Writer w;
    w.u32(payload.size() + 8);
    w.fourCC(type);
    w.bytes(payload);
    // out() returns a reference, so without the move the whole buffer would be copied.
    return std::move(w.out());
}

// Puts the version in the top byte of the first payload word and the flags below it. Flags wider
// than 24 bits would spill into the version.
Bytes fullBox(const std::string& type, std::uint8_t version, std::uint32_t flags, const Bytes& payload) {
    Writer w;
    w.u32((std::uint32_t(version) << 24) | flags);
    w.bytes(payload);
    return box(type, w.out());
}

// A 2x2 integer matrix acting on picture coordinates with y pointing down.
using Matrix = std::array<int, 4>;

// Row by row, as {m0, m1, m2, m3}. The product applies b first, then a.
Matrix multiply(const Matrix& a, const Matrix& b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}

} // namespace

// Multiplies the transforms, in list order, into one matrix and looks it up among the eight
// orientations. A single rotation of value 1 gives {0, 1, -1, 0}, the last entry, hence
// orientation 8. An empty list stays at the identity, orientation 1.
int exifOrientation(const std::vector<HeifTransform>& transforms) {
    // (x, y) -> (m0 x + m1 y, m2 x + m3 y), for orientations 1 to 8 in EXIF's meaning.
    static constexpr std::array<Matrix, 8> exif = {{{1, 0, 0, 1},
                                                     {-1, 0, 0, 1},
                                                     {-1, 0, 0, -1},
                                                     {1, 0, 0, -1},
                                                     {0, 1, 1, 0},
                                                     {0, -1, 1, 0},
                                                     {0, -1, -1, 0},
                                                     {0, 1, -1, 0}}};
    // With y pointing down, (1, 0) goes to (0, -1): what pointed right now points up.
    static constexpr Matrix quarterAnticlockwise = {0, 1, -1, 0};
    Matrix m = {1, 0, 0, 1};
    for (const auto& t : transforms) {
        Matrix step = {1, 0, 0, 1};
        if (t.kind == HeifTransform::Kind::rotation) {
            // The value counts quarter turns: 3 multiplies three times and ends at {0, -1, 1, 0},
            // orientation 6.
            for (int i = 0; i < (t.value & 3); ++i) step = multiply(quarterAnticlockwise, step);
        } else {
            // The axis as libheif writes and reads it: 0 flips top to bottom, 1 left to right.
            step = (t.value & 1) ? Matrix{-1, 0, 0, 1} : Matrix{1, 0, 0, -1};
        }
        // The new step goes on the left because it acts on the already transformed picture. Order
        // matters: rotation 1 then mirror 1 gives orientation 7, the other way round gives 5.
        m = multiply(step, m);
    }
    for (std::size_t i = 0; i < exif.size(); ++i)
        if (exif[i] == m) return int(i) + 1;
    // Quarter turns and flips combine into just the eight matrices of the table, so the loop above
    // finds a match before this is reached.
    return 1;
}

// Keeps the whole input in the object, because item locations are offsets from the start of the
// file. Boxes other than ftyp and the first meta are stepped over; the media data is reached
// through those offsets.
HeifFile HeifFile::parse(Bytes bytes) {
    HeifFile file;
    file.bytes_ = std::move(bytes);
    // Taken from the member after the move, since the parameter no longer holds the data.
    ByteSpan all(file.bytes_);
    bool sawMeta = false;
    for (const Box& b : boxesIn(all)) {
        if (b.type == "ftyp") {
            // Kept with its header: the brand functions count from the start of the box, and
            // serialize writes it as it is.
            file.ftyp_.assign(b.whole.begin(), b.whole.end());
        } else if (b.type == "meta" && !sawMeta) {
            // A second meta box would add its items and properties to those of the first and upset
            // the property indexes.
            sawMeta = true;
            file.parseMeta(b.payload);
        }
    }
    if (file.ftyp_.empty()) fail("it has no file type box");
    if (!sawMeta) fail("it has no meta box");
    // Checked once the meta box is read in full, as pitm may come before the item list. Callers
    // can then count on the primary item being there.
    if (!file.item(file.primary_)) fail("its primary item is missing");
    return file;
}

std::vector<std::string> HeifFile::compatibleBrands() const {
    // size, "ftyp", the major brand and its version, then four characters a brand
    std::vector<std::string> brands;
    // A box of 28 bytes yields the brands at 16, 20 and 24; a tail shorter than four bytes is
    // ignored.
    for (std::size_t at = 16; at + 4 <= ftyp_.size(); at += 4)
        brands.emplace_back(reinterpret_cast<const char*>(ftyp_.data() + at), 4);
    return brands;
}

// Keeps the first mention of a brand and the order of the list. The major brand sits in the 16
// bytes copied as they are, so it may still appear once in the list too.
void HeifFile::listEachBrandOnce() {
    if (ftyp_.size() < 16) return;
    Bytes kept(ftyp_.begin(), ftyp_.begin() + 16);
    std::set<std::string> seen;
    for (const auto& brand : compatibleBrands())
        if (seen.insert(brand).second) kept.insert(kept.end(), brand.begin(), brand.end());
    const auto size = static_cast<std::uint32_t>(kept.size());
    // The copied header still states the old size. Dropping one repeated brand from a 28-byte box,
    // for example, makes it 24.
    for (int i = 0; i < 4; ++i) kept[std::size_t(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    ftyp_ = std::move(kept);
}

// Fills the item structure from the children of the meta box, which may come in any order.
// Locations are therefore collected first and matched to items after the loop.
void HeifFile::parseMeta(ByteSpan meta) {
    Reader head(meta);
    // The value is not needed, but reading it makes a payload shorter than four bytes fail here,
    // before the subspan below would start past its end.
    fullBox(head);
    // HeifItem serves as a carrier here: just the id and the location fields are filled.
    std::vector<HeifItem> locations;
    for (const Box& b : boxesIn(meta.subspan(4))) {
        Reader r(b.payload);
        if (b.type == "pitm") {
            FullBox fb = fullBox(r);
            primary_ = fb.version == 0 ? r.u16() : r.u32();
        } else if (b.type == "iinf") {
            FullBox fb = fullBox(r);
            // The width still matters, because the entries start at r.position(): 6 after a 16-bit
            // count, 8 after a 32-bit one.
            std::uint64_t count = fb.version == 0 ? r.u16() : r.u32();
            (void)count; // the boxes that follow are what counts
            for (const Box& e : boxesIn(b.payload.subspan(r.position()))) {
                if (e.type != "infe") continue;
                Reader er(e.payload);
                FullBox efb = fullBox(er);
                HeifItem item;
                item.flags = efb.flags;
                // From version 2 on an entry states a four-character item type. Older entries have
                // just a content type and are taken as "mime" items below, which is also how
                // serialize writes them.
                if (efb.version >= 2) {
                    item.id = efb.version == 2 ? er.u16() : er.u32();
                    item.protectionIndex = er.u16();
                    item.type = er.fourCC();
                    item.name = er.cString();
                    if (item.type == "mime") {
                        item.contentType = er.cString();
                        // The encoding is optional, and the end of the box is the sole sign that
                        // it is absent.
                        if (!er.atEnd()) item.contentEncoding = er.cString();
                    } else if (item.type == "uri ") {
                        item.uriType = er.cString();
                    }
                } else {
                    item.id = er.u16();
                    item.protectionIndex = er.u16();
                    item.type = "mime";
                    item.name = er.cString();
                    item.contentType = er.cString();
                    if (!er.atEnd()) item.contentEncoding = er.cString();
                }
                if (items_.size() >= maxItems) fail("it has too many items");
                // Maps the id to the place the item is about to take in items_. Items are appended
                // and never removed, so these places stay valid.
                if (!index_.emplace(item.id, items_.size()).second) fail("two items share an id");
                items_.push_back(std::move(item));
            }
        } else if (b.type == "iloc") {
            FullBox fb = fullBox(r);
            if (fb.version > 2) fail("its item locations have an unknown version");
            std::uint8_t sizes = r.u8();
            // Each half byte is a field width in bytes: 0x44 means 4-byte offsets and 4-byte
            // lengths.
            int offsetSize = sizes >> 4, lengthSize = sizes & 15;
            std::uint8_t sizes2 = r.u8();
            // The low half of this byte has a meaning from version 1 on; before that it is
            // ignored.
            int baseOffsetSize = sizes2 >> 4, indexSize = fb.version >= 1 ? (sizes2 & 15) : 0;
            for (int s : {offsetSize, lengthSize, baseOffsetSize, indexSize})
                if (s != 0 && s != 4 && s != 8) fail("its item locations use an unknown field size");
            std::uint64_t count = fb.version < 2 ? r.u16() : r.u32();
            for (std::uint64_t i = 0; i < count; ++i) {
                std::uint32_t id = fb.version < 2 ? r.u16() : r.u32();
                std::uint8_t method = 0;
                // How the offsets are to be read: 0 from the start of the file, 1 from the start
                // of idat. Others are kept here and refused by data(). Version 0 has no such
                // field.
                if (fb.version >= 1) method = r.u16() & 15;
                std::uint16_t reference = r.u16();
                std::uint64_t base = r.number(baseOffsetSize);
                std::uint16_t extentCount = r.u16();
                if (extentCount > maxExtents) fail("an item has too many extents");
                std::vector<HeifItem::Extent> extents;
                for (std::uint16_t e = 0; e < extentCount; ++e) {
                    // Read to get past it. It matters for items built from other items, which
                    // data() does not support.
                    if (indexSize) r.number(indexSize);
                    std::uint64_t offset = r.number(offsetSize);
                    std::uint64_t length = r.number(lengthSize);
                    extents.push_back({offset, length});
                }
                HeifItem location;
                location.id = id;
                location.constructionMethod = method;
                location.dataReferenceIndex = reference;
                location.baseOffset = base;
                location.extents = std::move(extents);
                if (locations.size() >= maxItems) fail("it has too many item locations");
                locations.push_back(std::move(location));
            }
        } else if (b.type == "iref") {
            FullBox fb = fullBox(r);
            for (const Box& ref : boxesIn(b.payload.subspan(r.position()))) {
                Reader rr(ref.payload);
                // The braces evaluate from left to right, so the id is read here, before the count
                // on the next line.
                HeifReference reference{ref.type, fb.version == 0 ? rr.u16() : rr.u32(), {}};
                std::uint16_t count = rr.u16();
                for (std::uint16_t i = 0; i < count; ++i)
                    reference.to.push_back(fb.version == 0 ? rr.u16() : rr.u32());
                if (references_.size() >= maxReferences) fail("it has too many references");
                references_.push_back(std::move(reference));
            }
        } else if (b.type == "iprp") {
            for (const Box& child : boxesIn(b.payload)) {
                if (child.type == "ipco") {
                    for (const Box& p : boxesIn(child.payload)) {
                        if (properties_.size() >= maxProperties) fail("it has too many properties");
                        // Unknown types are kept as well, since an association names a property by
                        // its place in this list. The box is stored with its header, ready to be
                        // written back.
                        properties_.push_back({p.type, Bytes(p.whole.begin(), p.whole.end())});
                    }
                } else if (child.type == "ipma") {
                    Reader ar(child.payload);
                    FullBox afb = fullBox(ar);
                    std::uint32_t count = ar.u32();
                    // The count has no cap of its own: an entry takes at least three bytes, so a
                    // false count runs into the end of the box and fails.
                    for (std::uint32_t i = 0; i < count; ++i) {
                        std::uint32_t id = afb.version < 1 ? ar.u16() : ar.u32();
                        std::uint8_t n = ar.u8();
                        // A second entry for the same item adds to its list.
                        auto& list = associations_[id];
                        for (std::uint8_t k = 0; k < n; ++k) {
                            std::uint16_t value = (afb.flags & 1) ? ar.u16() : ar.u8();
                            // The top bit marks the property as essential and the rest is its
                            // index: 0x83, or 0x8003 in the wide form, is essential property 3.
                            bool essential = (afb.flags & 1) ? (value & 0x8000) : (value & 0x80);
                            std::uint32_t index = (afb.flags & 1) ? (value & 0x7FFF) : (value & 0x7F);
                            // Index 0 means no property. Leaving it out here is what allows
                            // `a.property - 1` elsewhere without a check.
                            if (index != 0) list.push_back({index, essential});
                        }
                        if (associations_.size() > maxItems) fail("it has too many property associations");
                    }
                }
            }
        } else if (b.type == "idat") {
            idat_.assign(b.payload.begin(), b.payload.end());
        } else {
            // Kept whole, the handler box among them, and written back by serialize.
            otherMetaBoxes_.emplace_back(b.whole.begin(), b.whole.end());
        }
    }
    // Locations may come before the item list; a location without an item has nothing to carry.
    for (auto& location : locations) {
        auto found = index_.find(location.id);
        if (found == index_.end()) continue;
        HeifItem& item = items_[found->second];
        item.constructionMethod = location.constructionMethod;
        item.dataReferenceIndex = location.dataReferenceIndex;
        item.baseOffset = location.baseOffset;
        item.extents = std::move(location.extents);
    }
    // A property index past the container would make every later lookup guess.
    for (const auto& [id, list] : associations_)
        for (const auto& a : list)
            if (a.property > properties_.size()) fail("an item names a property that does not exist");
}

// The pointer leads into items_, so adding an item may invalidate it. Null for an unknown id.
const HeifItem* HeifFile::item(std::uint32_t id) const {
    auto found = index_.find(id);
    return found == index_.end() ? nullptr : &items_[found->second];
}

// Returns a copy, so a caller can go on looping over it while it adds associations to the same
// file. An unknown id gives an empty list.
std::vector<HeifAssociation> HeifFile::associationsOf(std::uint32_t id) const {
    auto found = associations_.find(id);
    return found == associations_.end() ? std::vector<HeifAssociation>{} : found->second;
}

// In association order. The pointers lead into properties_ and may be invalidated when a property
// is added to this file.
std::vector<const HeifProperty*> HeifFile::propertiesOf(std::uint32_t id) const {
    std::vector<const HeifProperty*> out;
    for (const auto& a : associationsOf(id)) out.push_back(&properties_[a.property - 1]);
    return out;
}

// The first match in association order, or null when the item has none of that type.
const HeifProperty* HeifFile::property(std::uint32_t id, const std::string& type) const {
    for (const auto* p : propertiesOf(id))
        if (p->type == type) return p;
    return nullptr;
}

// The ids of the items that point at `to`, such as the metadata items describing a picture. An id
// appears once per matching reference entry.
std::vector<std::uint32_t> HeifFile::referencing(const std::string& type, std::uint32_t to) const {
    std::vector<std::uint32_t> out;
    for (const auto& r : references_)
        if (r.type == type && std::find(r.to.begin(), r.to.end(), to) != r.to.end()) out.push_back(r.from);
    return out;
}

// Keeps the order of the file, which for the dimg references of a grid is the order of its tiles.
std::vector<std::uint32_t> HeifFile::referencedBy(const std::string& type, std::uint32_t from) const {
    std::vector<std::uint32_t> out;
    for (const auto& r : references_)
        if (r.type == type && r.from == from) out.insert(out.end(), r.to.begin(), r.to.end());
    return out;
}

Bytes HeifFile::data(std::uint32_t id) const {
    // Comes first because the extents of an added item do not point into the source file.
    if (auto added = addedData_.find(id); added != addedData_.end()) return added->second;
    const HeifItem* it = item(id);
    if (!it) fail("an item is missing");
    if (it->dataReferenceIndex != 0) fail("an item's data is in another file");
    // Offsets count from the start of the file for method 0 and from the start of the idat payload
    // for method 1.
    ByteSpan source;
    if (it->constructionMethod == 0) source = ByteSpan(bytes_);
    else if (it->constructionMethod == 1) source = ByteSpan(idat_);
    else fail("an item's data is built from another item");
    // Check every extent and the total before copying anything: an item is never larger than the
    // data it lives in, so overlapping extents cannot make us allocate more than the file.
    std::uint64_t total = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const auto& e : it->extents) {
        std::uint64_t start = it->baseOffset + e.offset;
        // The first test catches a sum that wrapped around 64 bits: it is then smaller than the
        // offset added.
        if (start < e.offset || start > source.size()) fail("an item's data lies outside the file");
        // A length of 0 runs to the end of the source: with 1000 bytes, base 100 and offset 200,
        // the extent is the 700 bytes from 300 on.
        std::uint64_t length = e.length == 0 ? source.size() - start : e.length;
        if (length > source.size() - start) fail("an item's data lies outside the file");
        total += length;
        if (total > source.size()) fail("an item's data is larger than the file");
        ranges.emplace_back(start, length);
    }
    Bytes out;
    out.reserve(std::size_t(total));
    for (auto [start, length] : ranges)
        out.insert(out.end(), source.begin() + std::ptrdiff_t(start), source.begin() + std::ptrdiff_t(start + length));
    return out;
}

// Skips the 8-byte box header and the 4 bytes of version and flags, then reads up to the null, so
// subtype bytes after the string are left out. No value when there is no auxC or it is too short.
std::optional<std::string> HeifFile::auxiliaryType(std::uint32_t id) const {
    const HeifProperty* auxC = property(id, "auxC");
    if (!auxC) return std::nullopt;
    ByteSpan payload = ByteSpan(auxC->box).subspan(8);
    if (payload.size() < 4) return std::nullopt;
    Reader r(payload.subspan(4));
    return r.cString();
}

// Collects the turns and flips in association order, since exifOrientation applies them in that
// order. An item without irot or imir gives 1.
int HeifFile::orientationOf(std::uint32_t id) const {
    std::vector<HeifTransform> transforms;
    for (const auto* p : propertiesOf(id)) {
        if (p->box.size() < 9) continue;
        // Both boxes are plain boxes of one byte whose low bits hold the value.
        std::uint8_t value = p->box[8];
        if (p->type == "irot") transforms.push_back({HeifTransform::Kind::rotation, value & 3});
        if (p->type == "imir") transforms.push_back({HeifTransform::Kind::mirror, value & 1});
    }
    return exifOrientation(transforms);
}

// Appends an item that owns its data and returns its new id; the id and location passed in are
// overwritten. Its properties are appended as new entries, even when equal ones exist.
std::uint32_t HeifFile::addItem(HeifItem item, Bytes data,
                                const std::vector<std::pair<HeifProperty, bool>>& properties) {
    // The ids are sorted in the index, so the last is the largest: after 49 comes 50.
    std::uint32_t largest = index_.empty() ? 0 : index_.rbegin()->first;
    if (largest == UINT32_MAX) fail("it has no free item id");
    std::uint32_t id = largest + 1;
    item.id = id;
    // The old location described the file the item came from. Method 0 also sends the data to mdat
    // when serialized.
    item.constructionMethod = 0;
    item.dataReferenceIndex = 0;
    item.baseOffset = 0;
    // Has to come before `data` is moved away below. What counts is that the list is not empty;
    // the bytes themselves come from addedData_.
    item.extents = {{0, data.size()}};
    index_[id] = items_.size();
    items_.push_back(std::move(item));
    addedData_[id] = std::move(data);
    auto& list = associations_[id];
    for (const auto& [p, essential] : properties) {
        properties_.push_back(p);
        // The size after the push is the 1-based index of the property just added.
        list.push_back({std::uint32_t(properties_.size()), essential});
    }
    listTransformsLast(list);
    return id;
}

// `from` is the item that refers: a thumbnail's thmb goes from the thumbnail to the photo. Neither
// id is checked, and an existing reference of the same type is left beside the new one.
void HeifFile::addReference(const std::string& type, std::uint32_t from, std::vector<std::uint32_t> to) {
    references_.push_back({type, from, std::move(to)});
}

// Adds without replacing: associating a second irot would turn the picture further. Use
// replaceProperty where one of the type should remain.
void HeifFile::associate(std::uint32_t id, const HeifProperty& property, Necessity necessity) {
    properties_.push_back(property);
    auto& list = associations_[id];
    list.push_back({std::uint32_t(properties_.size()), necessity == Necessity::essential});
    listTransformsLast(list);
}

// Changes the item's first property of the same type, keeping its place and essential mark. When
// there is none, the property is added as not essential.
void HeifFile::replaceProperty(std::uint32_t id, const HeifProperty& property) {
    for (auto& a : associations_[id]) {
        if (properties_[a.property - 1].type != property.type) continue;
        bool shared = false;
        // Items can share one property entry. Overwriting it in place would change the other items
        // too, so a shared one gets a new entry for this item alone.
        for (const auto& [other, list] : associations_)
            for (const auto& b : list) shared |= other != id && b.property == a.property;
        if (shared) {
            properties_.push_back(property);
            a.property = std::uint32_t(properties_.size());
        } else {
            properties_[a.property - 1] = property;
        }
        return;
    }
    properties_.push_back(property);
    auto& list = associations_[id];
    list.push_back({std::uint32_t(properties_.size()), false});
    listTransformsLast(list);
}

void HeifFile::listTransformsLast() {
    for (auto& [id, list] : associations_) listTransformsLast(list);
}

// Puts clap, irot and imir behind the descriptive properties. The partition is stable because the
// order among the transforms decides the result: irot, ispe, imir, hvcC becomes ispe, hvcC, irot,
// imir.
void HeifFile::listTransformsLast(std::vector<HeifAssociation>& list) const {
    auto descriptive = [&](const HeifAssociation& a) {
        const std::string& type = properties_[a.property - 1].type;
        return type != "clap" && type != "irot" && type != "imir";
    };
    std::stable_partition(list.begin(), list.end(), descriptive);
}

void HeifFile::setFlags(std::uint32_t id, std::uint32_t flags) {
    if (auto found = index_.find(id); found != index_.end()) items_[found->second].flags = flags;
}

// Writes ftyp, meta and mdat, in that order, with fresh locations, and leaves the object as it
// was. It first gathers the data, then picks the field widths, then builds the meta box twice, as
// its size decides where mdat starts.
Bytes HeifFile::serialize() const {
    std::uint32_t largestId = primary_;
    for (const auto& i : items_) largestId = std::max(largestId, i.id);
    // One id above 65535 switches the shared tables to 32-bit ids, along with the box versions
    // that announce them.
    bool wideIds = largestId > 0xFFFF;

    // Every item's data, in item order: idat items keep their place in a new idat, the rest go to mdat.
    std::vector<Bytes> payloads;
    std::uint64_t mdatLength = 0;
    std::uint64_t limit = bytes_.size() + idat_.size();
    for (const auto& [id, added] : addedData_) limit += added.size();
    std::uint64_t total = 0;
    for (const auto& i : items_) {
        // An item without extents is written as empty instead of asking data(), which could refuse
        // it for its source. `payloads` runs parallel to items_, and the loops below pair them by
        // position.
        payloads.push_back(i.extents.empty() && !addedData_.count(i.id) ? Bytes{} : data(i.id));
        total += payloads.back().size();
        // Items of a sound file do not share bytes; a file whose items do would be copied many times over.
        if (total > limit) fail("its items share their data");
        if (i.constructionMethod != 1) mdatLength += payloads.back().size();
    }
    // Decided from the source size and the new data, before the meta box exists, because the width
    // of the offsets changes the size of that box.
    bool wideOffsets = bytes_.size() + mdatLength > 0xFFFFFFF0ull;
    int offsetSize = wideOffsets ? 8 : 4;

    // `mdatStart` is where the first mdat payload byte lies in the file. It changes the offsets
    // written but not their width, so the size of the result does not depend on it.
    auto buildMeta = [&](std::uint64_t mdatStart) {
        Writer meta;
        meta.u32(0); // version and flags
        // The handler box goes first; the loop over the other boxes further down skips it. Bytes 4
        // to 7 of a box are its type.
        auto hdlr = std::find_if(otherMetaBoxes_.begin(), otherMetaBoxes_.end(),
                                 [](const Bytes& b) { return b.size() >= 8 && std::equal(b.begin() + 4, b.begin() + 8, "hdlr"); });
        if (hdlr != otherMetaBoxes_.end()) meta.bytes(*hdlr);
        {
            Writer p;
            if (wideIds) p.u32(primary_);
            else p.u16(primary_);
            meta.bytes(fullBox("pitm", wideIds ? 1 : 0, 0, p.out()));
        }
        {
            Writer l;
            l.u8(std::uint8_t((offsetSize << 4) | offsetSize));
            // No base offsets and no extent indexes, so the offsets below stand on their own.
            l.u8(0);
            if (wideIds) l.u32(items_.size());
            else l.u16(items_.size());
            // Two running positions: mdat offsets count from the start of the file, idat offsets
            // from the start of the idat payload.
            std::uint64_t mdatAt = mdatStart, idatAt = 0;
            for (std::size_t k = 0; k < items_.size(); ++k) {
                const auto& i = items_[k];
                if (wideIds) l.u32(i.id);
                else l.u16(i.id);
                bool inIdat = i.constructionMethod == 1;
                l.u16(inIdat ? 1 : 0);
                l.u16(0);
                bool empty = payloads[k].empty();
                // The extents of an item were joined by data(), so one is enough. An empty item
                // gets none, because a length of 0 would be read back as running to the end of the
                // source.
                l.u16(empty ? 0 : 1);
                if (!empty) {
                    // A reference, so that the addition below moves the right position on: with
                    // mdat data at 500, items of 100 and 40 bytes land at 500 and 600.
                    std::uint64_t& at = inIdat ? idatAt : mdatAt;
                    l.number(at, offsetSize);
                    l.number(payloads[k].size(), offsetSize);
                    at += payloads[k].size();
                }
            }
            // Version 1 is the lowest with a construction method field, version 2 the one with
            // 32-bit ids.
            meta.bytes(fullBox("iloc", wideIds ? 2 : 1, 0, l.out()));
        }
        {
            Writer inf;
            if (wideIds) inf.u32(items_.size());
            else inf.u16(items_.size());
            for (const auto& i : items_) {
                Writer e;
                // An infe box has its own version, so the width is chosen per item: id 65536 makes
                // it version 3, while smaller ids stay at 2.
                if (i.id > 0xFFFF) e.u32(i.id);
                else e.u16(i.id);
                e.u16(i.protectionIndex);
                e.fourCC(i.type.size() == 4 ? i.type : "mime");
                e.text(i.name);
                if (i.type == "mime") {
                    e.text(i.contentType);
                    // Left out when empty, as parseMeta takes the end of the box to mean there is
                    // none.
                    if (!i.contentEncoding.empty()) e.text(i.contentEncoding);
                } else if (i.type == "uri ") {
                    e.text(i.uriType);
                }
                // The mask keeps the flags out of the version byte.
                inf.bytes(fullBox("infe", i.id > 0xFFFF ? 3 : 2, i.flags & 0xFFFFFF, e.out()));
            }
            meta.bytes(fullBox("iinf", wideIds ? 1 : 0, 0, inf.out()));
        }
        for (auto other = otherMetaBoxes_.begin(); other != otherMetaBoxes_.end(); ++other)
            if (other != hdlr) meta.bytes(*other);
        if (!references_.empty()) {
            Writer ref;
            for (const auto& r : references_) {
                Writer one;
                if (wideIds) one.u32(r.from);
                else one.u16(r.from);
                one.u16(r.to.size());
                for (auto to : r.to) {
                    if (wideIds) one.u32(to);
                    else one.u16(to);
                }
                ref.bytes(box(r.type, one.out()));
            }
            meta.bytes(fullBox("iref", wideIds ? 1 : 0, 0, ref.out()));
        }
        {
            Writer container;
            // Unused properties are written too: leaving one out would shift the indexes that the
            // associations hold.
            for (const auto& p : properties_) container.bytes(p.box);
            // The narrow form has 7 bits for the index, so 127 is its limit. Bit 0 of the ipma
            // flags announces the wide form.
            bool wideIndex = properties_.size() > 127;
            Writer ma;
            std::uint32_t entries = 0;
            // The same condition as in the loop below, or the count would not match the entries
            // written. Associations of unknown items are dropped.
            for (const auto& [id, list] : associations_)
                if (item(id) && !list.empty()) ++entries;
            ma.u32(entries);
            for (const auto& [id, list] : associations_) {
                if (!item(id) || list.empty()) continue;
                if (wideIds) ma.u32(id);
                else ma.u16(id);
                ma.u8(list.size());
                for (const auto& a : list) {
                    if (wideIndex) ma.u16((a.essential ? 0x8000 : 0) | a.property);
                    else ma.u8((a.essential ? 0x80 : 0) | a.property);
                }
            }
            Writer prp;
            prp.bytes(box("ipco", container.out()));
            prp.bytes(fullBox("ipma", wideIds ? 1 : 0, wideIndex ? 1 : 0, ma.out()));
            meta.bytes(box("iprp", prp.out()));
        }
        Bytes idat;
        // The same order and condition as the idat offsets were counted with.
        for (std::size_t k = 0; k < items_.size(); ++k)
            if (items_[k].constructionMethod == 1) idat.insert(idat.end(), payloads[k].begin(), payloads[k].end());
        if (!idat.empty()) meta.bytes(box("idat", idat));
        return box("meta", meta.out());
    };

    int mdatHeader = wideOffsets ? 16 : 8;
    // The first build serves just to measure the box. With an ftyp of 24 bytes, a meta box of 400
    // and an mdat header of 8, the second build starts the data at 432.
    std::uint64_t metaSize = buildMeta(0).size();
    Bytes metaBox = buildMeta(ftyp_.size() + metaSize + mdatHeader);

    Writer file;
    file.bytes(ftyp_);
    file.bytes(metaBox);
    if (wideOffsets) {
        // A size of 1 says that the real size follows the type in 64 bits; it counts all 16 header
        // bytes.
        file.u32(1);
        file.fourCC("mdat");
        file.number(mdatLength + 16, 8);
    } else {
        file.u32(mdatLength + 8);
        file.fourCC("mdat");
    }
    // Must follow the order and condition used for the iloc offsets, or items would point at each
    // other's data.
    for (std::size_t k = 0; k < items_.size(); ++k)
        if (items_[k].constructionMethod != 1) file.bytes(payloads[k]);
    return std::move(file.out());
}

} // namespace shrinkwell
