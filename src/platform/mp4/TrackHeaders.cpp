/*
 * Collects the dates, language and handler of each track from the movie box, and turns the raw
 * language code and name into text on request. A missing or short header leaves the defaults in
 * place, so each "trak" box still yields an entry and positions match the file.
 */
#include "platform/mp4/TrackHeaders.h"

#include "runtime/Utf8.h"

namespace shrinkwell {

namespace {

using namespace MovieStructure;

// The two dates of a track or media header; `v1` headers hold them in 64 bits.
void readDates(ByteView p, std::uint64_t& created, std::uint64_t& modified) {
    if (p.size() < 4) return;
    bool v1 = p[0] == 1;
    if (p.size() < (v1 ? 20u : 12u)) return;
    created = v1 ? uint64(p, 4) : uint32(p, 4);
    modified = v1 ? uint64(p, 12) : uint32(p, 8);
}

} // namespace

std::vector<TrackHeaders> TrackHeaders::read(const std::filesystem::path& movie) {
    std::vector<TrackHeaders> tracks;
    auto moov = movieBox(movie);
    for (const auto& trak : children(moov.payload)) {
        if (trak.type != "trak") continue;
        TrackHeaders t;
        if (auto tkhd = firstChild(trak.payload, "tkhd")) readDates(tkhd->payload, t.created, t.modified);
        if (auto mdia = firstChild(trak.payload, "mdia")) {
            if (auto mdhd = firstChild(mdia->payload, "mdhd"); mdhd && !mdhd->payload.empty()) {
                // The language follows two dates, the time scale and the duration: 4 + 4 * 4 = 20,
                // or 4 + 8 + 8 + 4 + 8 = 32 in version 1.
                std::size_t at = mdhd->payload[0] == 1 ? 32 : 20;
                if (mdhd->payload.size() >= at + 2) t.language = std::uint16_t(mdhd->payload[at] << 8 | mdhd->payload[at + 1]);
            }
            if (auto hdlr = firstChild(mdia->payload, "hdlr"); hdlr && hdlr->payload.size() >= 24) {
                t.handlerType = fourCC(hdlr->payload, 8);
                t.handlerName.assign(hdlr->payload.begin() + 24, hdlr->payload.end());
            }
        }
        tracks.push_back(std::move(t));
    }
    return tracks;
}

std::string TrackHeaders::languageText() const {
    // Packed codes hold three five-bit letters, each less 0x60: 0x15C7 splits into 5, 14 and 7,
    // "eng". Below 0x400 the first letter would be zero, so the number is given.
    if (language < 0x400) return std::to_string(language);
    std::string text;
    for (int shift : {10, 5, 0}) text.push_back(char(((language >> shift) & 0x1F) + 0x60));
    return text;
}

std::string TrackHeaders::nameText() const {
    std::string_view name = handlerName;
    // Compared before zeros are trimmed, since trimming changes the size: 04 "Name" is five bytes,
    // and 4 == 5 - 1.
    if (!name.empty() && static_cast<unsigned char>(name[0]) == name.size() - 1) name.remove_prefix(1);
    while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
    return sanitizeUtf8(name);
}

} // namespace shrinkwell
