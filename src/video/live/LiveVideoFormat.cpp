/*
 * Reads how a movie's first video track describes its frames, straight from the MP4 box tree and
 * without decoding a picture. The movie box is loaded first, entryChain then walks its payload
 * down to the sample entry, and the fields are taken from that entry. A missing track or an entry
 * that is too short gives an absent result.
 */
#include "video/live/LiveVideoFormat.h"

#include "runtime/ReadOrAbsent.h"
#include "platform/mp4/MovieStructure.h"

namespace shrinkwell {

using namespace MovieStructure;

namespace {

// A visual sample entry's fixed fields take 78 bytes; its boxes follow them.
constexpr std::size_t visualFields = 78;

} // namespace

// The returned payloads are views into moov, so they hold only as long as its bytes do. A video
// track with an incomplete path is passed over and the next one is tried.
std::vector<Box> LiveVideoFormat::entryChain(ByteView moov) {
    for (const auto& trak : children(moov)) {
        if (trak.type != "trak") continue;
        auto mdia = firstChild(trak.payload, "mdia");
        auto hdlr = mdia ? firstChild(mdia->payload, "hdlr") : std::nullopt;
        if (!hdlr || hdlr->payload.size() < 12 || fourCC(hdlr->payload, 8) != "vide") continue;
        auto minf = firstChild(mdia->payload, "minf");
        auto stbl = minf ? firstChild(minf->payload, "stbl") : std::nullopt;
        auto stsd = stbl ? firstChild(stbl->payload, "stsd") : std::nullopt;
        if (!stsd || stsd->payload.size() < 8) continue;
        auto entries = children(stsd->payload.subspan(8));
        if (entries.empty()) continue;
        return {trak, *mdia, *minf, *stbl, *stsd, entries.front()};
    }
    return {};
}

std::optional<LiveVideoFormat> LiveVideoFormat::read(const std::filesystem::path& movie) {
    auto box = readOrAbsent([&] { return movieBox(movie); });
    if (!box) return std::nullopt;
    auto chain = entryChain(box->payload);
    if (chain.empty() || chain.back().payload.size() < visualFields) return std::nullopt;
    LiveVideoFormat format;
    format.sampleEntryType = chain.back().type;
    const ByteView entry = chain.back().payload;
    // Width and height share one 32-bit word, 16 bits each: 0x07800438 gives 1920 and 1080.
    format.width = std::int32_t(uint32(entry, 24) >> 16);
    format.height = std::int32_t(uint32(entry, 24) & 0xFFFF);
    const ByteView boxes = entry.subspan(visualFields);
    // The bytes are copied so that the format does not depend on box, which is gone on return.
    if (auto amve = firstChild(boxes, "amve")) format.ambientViewing.emplace(amve->payload.begin(), amve->payload.end());
    if (auto clap = firstChild(boxes, "clap")) format.cleanAperture.emplace(clap->payload.begin(), clap->payload.end());
    format.dolbyVisionConfiguration = firstChild(boxes, "dvcC") || firstChild(boxes, "dvvC") || firstChild(boxes, "dvwC");
    return format;
}

} // namespace shrinkwell
