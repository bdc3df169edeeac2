#include "platform/image/HeifAuxiliaryCopy.h"

#include <algorithm>

namespace shrinkwell::HeifAuxiliaryCopy {

namespace {

// Derived images are at most a few levels deep; a loop of dimg references must not recurse forever.
constexpr int maxDepth = 4;

std::vector<std::pair<HeifProperty, bool>> propertiesOf(const HeifFile& file, std::uint32_t id,
                                                        bool (*keep)(const std::string&)) {
    std::vector<std::pair<HeifProperty, bool>> out;
    for (const auto& a : file.associationsOf(id)) {
        const HeifProperty& p = file.properties()[a.property - 1];
        if (keep(p.type)) out.emplace_back(p, a.essential);
    }
    return out;
}

bool everything(const std::string&) { return true; }
bool notAuxC(const std::string& type) { return type != "auxC"; }

// Copies an image item and, for derived images, the items it is made of. Returns the new id.
std::uint32_t copyImage(HeifFile& out, const HeifFile& from, std::uint32_t id, bool (*keep)(const std::string&),
                        int depth) {
    if (depth > maxDepth) throw HeifFile::ParseError("The HEIF file is damaged: its images refer to each other in a loop.");
    const HeifItem* item = from.item(id);
    if (!item) throw HeifFile::ParseError("The HEIF file is damaged: an image item is missing.");
    std::vector<std::uint32_t> parts;
    for (auto part : from.referencedBy("dimg", id)) parts.push_back(copyImage(out, from, part, everything, depth + 1));
    std::uint32_t newId = out.addItem(*item, from.data(id), propertiesOf(from, id, keep));
    if (!parts.empty()) out.addReference("dimg", newId, parts);
    return newId;
}

void copyMetadata(HeifFile& out, const HeifFile& source, std::uint32_t itemId, std::uint32_t newId) {
    for (auto meta : source.referencing("cdsc", itemId)) {
        const HeifItem* m = source.item(meta);
        if (!m) continue;
        std::uint32_t newMeta = out.addItem(*m, source.data(meta), propertiesOf(source, meta, everything));
        out.addReference("cdsc", newMeta, {newId});
    }
}

} // namespace

std::uint32_t copy(HeifFile& out, const HeifFile& source, std::uint32_t itemId) {
    std::uint32_t newId = copyImage(out, source, itemId, everything, 0);
    out.addReference("auxl", newId, {out.primaryId()});
    copyMetadata(out, source, itemId, newId);
    return newId;
}

std::uint32_t copyRecoded(HeifFile& out, const HeifFile& source, std::uint32_t itemId, const HeifFile& coded) {
    std::uint32_t newId = copyImage(out, coded, coded.primaryId(), notAuxC, 0);
    const HeifProperty* auxC = source.property(itemId, "auxC");
    if (!auxC) throw HeifFile::ParseError("The HEIF file is damaged: an auxiliary image has no type.");
    // The auxiliary image keeps its source flags (hidden) and its type.
    out.setFlags(newId, source.item(itemId)->flags);
    out.associate(newId, *auxC, HeifFile::Necessity::essential);
    // The resampled pixels are in the source item's stored orientation, so its turns still apply.
    for (const auto* p : source.propertiesOf(itemId))
        if (p->type == "irot" || p->type == "imir") out.associate(newId, *p, HeifFile::Necessity::essential);
    out.addReference("auxl", newId, {out.primaryId()});
    copyMetadata(out, source, itemId, newId);
    return newId;
}

} // namespace shrinkwell::HeifAuxiliaryCopy
