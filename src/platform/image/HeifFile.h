#pragma once
// The item structure of a HEIF file (the meta box: items, their locations, properties and references),
// read from bytes and written back, so that items libheif cannot write can be carried from one file
// into another. Only still-image files are handled: movie boxes and sample tables are not read.
#include "runtime/Error.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace shrinkwell {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

struct HeifItem {
    struct Extent {
        std::uint64_t offset = 0;
        std::uint64_t length = 0; // 0: to the end of the file or the idat box
    };

    std::uint32_t id = 0;
    std::string type; // four characters: "hvc1", "grid", "Exif", "mime", ...
    std::string name;
    std::string contentType; // "mime" items
    std::string contentEncoding;
    std::string uriType; // "uri " items
    std::uint32_t flags = 0; // bit 0: hidden
    std::uint16_t protectionIndex = 0;

    std::uint8_t constructionMethod = 0; // 0: file offset, 1: idat, 2: item offset (not read)
    std::uint16_t dataReferenceIndex = 0;
    std::uint64_t baseOffset = 0;
    std::vector<Extent> extents;

    bool hidden() const { return (flags & 1) != 0; }
};

// One entry of the property container, kept whole (header included) so it is copied byte for byte.
struct HeifProperty {
    std::string type;
    Bytes box;
};

struct HeifAssociation {
    std::uint32_t property = 0; // 1-based index into the property container
    bool essential = false;
};

struct HeifReference {
    std::string type; // "auxl", "cdsc", "dimg", "thmb", ...
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

class HeifFile {
public:
    class ParseError : public Error {
    public:
        using Error::Error;
    };

    // Reads the item structure; throws ParseError when the bytes are not a HEIF file or a box lies
    // about its size. Item data is read lazily and bounds-checked by `data`.
    static HeifFile parse(Bytes bytes);

    std::uint32_t primaryId() const { return primary_; }
    const std::vector<HeifItem>& items() const { return items_; }
    const HeifItem* item(std::uint32_t id) const;
    const std::vector<HeifProperty>& properties() const { return properties_; }
    const std::vector<HeifReference>& references() const { return references_; }

    // The properties associated with an item, in association order.
    std::vector<const HeifProperty*> propertiesOf(std::uint32_t id) const;
    std::vector<HeifAssociation> associationsOf(std::uint32_t id) const;
    const HeifProperty* property(std::uint32_t id, const std::string& type) const;
    // Items that have a reference of `type` pointing at `to`.
    std::vector<std::uint32_t> referencing(const std::string& type, std::uint32_t to) const;
    // Items that `from` points at with a reference of `type`, in their stored order.
    std::vector<std::uint32_t> referencedBy(const std::string& type, std::uint32_t from) const;

    // The item's bytes joined from its extents; throws ParseError when they lie outside the file.
    Bytes data(std::uint32_t id) const;

    // The auxiliary type of an item (its auxC URN), or nothing when it has none.
    std::optional<std::string> auxiliaryType(std::uint32_t id) const;
    // The EXIF orientation (1-8) that an item's irot/imir transforms amount to; 1 without them.
    int orientationOf(std::uint32_t id) const;
    int primaryOrientation() const { return orientationOf(primary_); }

    // Composing: adds an item whose data is given; returns its new id. Properties are appended to the
    // container (not shared) and associated in the given order.
    std::uint32_t addItem(HeifItem item, Bytes data, const std::vector<std::pair<HeifProperty, bool>>& properties);
    void addReference(const std::string& type, std::uint32_t from, std::vector<std::uint32_t> to);
    // Whether a reader must understand the property to show the item.
    enum class Necessity { optional, essential };
    // Appends a property to the container and associates it with an item.
    void associate(std::uint32_t id, const HeifProperty& property, Necessity necessity);
    void setFlags(std::uint32_t id, std::uint32_t flags);
    // Points the item at a new property in place of its property of the same type (other items that
    // shared the old one keep it); appends the association when it had none.
    void replaceProperty(std::uint32_t id, const HeifProperty& property);
    // Lists each item's transformative properties (clap, irot, imir) after its descriptive ones, in
    // their own order, as HEIF requires: libheif 1.15 lists irot first, and readers that take the
    // shown size from the properties in order then lose the turn. Items composed here (addItem,
    // associate, replaceProperty) keep that order on their own, whatever order their source had.
    void listTransformsLast();

    // The whole file: ftyp, meta, and one mdat with every item's data (idat items stay in idat).
    Bytes serialize() const;
    // The compatible brands of the file type box, in order.
    std::vector<std::string> compatibleBrands() const;
    // Drops repeats from the compatible brands: libheif 1.15 lists them again for each picture it
    // encodes into a file (the photo and its thumbnail).
    void listEachBrandOnce();

private:
    Bytes bytes_;
    Bytes ftyp_;
    std::vector<Bytes> otherMetaBoxes_; // hdlr, dinf and anything not rebuilt, kept whole
    Bytes idat_;
    std::uint32_t primary_ = 0;
    std::vector<HeifItem> items_;
    std::map<std::uint32_t, std::size_t> index_; // item id -> position in items_
    std::vector<HeifProperty> properties_;
    std::map<std::uint32_t, std::vector<HeifAssociation>> associations_;
    std::vector<HeifReference> references_;
    std::map<std::uint32_t, Bytes> addedData_;

    void parseMeta(ByteSpan meta);
    void listTransformsLast(std::vector<HeifAssociation>& list) const;
};

// The EXIF orientation that a sequence of HEIF transforms amounts to. Each entry is an "irot" angle
// (0-3, quarter turns anticlockwise) or an "imir" axis (0: a top-to-bottom flip, 1: left to right, as
// libheif writes and reads it).
struct HeifTransform {
    enum class Kind { rotation, mirror } kind;
    int value = 0;
};
int exifOrientation(const std::vector<HeifTransform>& transforms);

} // namespace shrinkwell
