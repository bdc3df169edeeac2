/*
 * Gathers what the assembler needs of one source track into a plan: its boxes, time scale, samples
 * and handler. planTrack() finds the track by id, refuses it when a required box is missing, and
 * only then reads the sample tables. The plan holds a pointer to the source and views into its
 * movie box, so the SourceMovie must stay alive and unmoved while the plan is used.
 */
#include "platform/mp4/TrackPlan.h"

#include "platform/mp4/HeaderFields.h"
#include "runtime/Utf8.h"

namespace shrinkwell::MovieAssembler {

using namespace MovieStructure;

namespace {

int nalLengthSize(ByteView stbl) {
    auto stsd = firstChild(stbl, "stsd");
    if (!stsd || stsd->payload.size() < 9) return 0;
    // Entries start after version, flags and count (8 bytes), and a video entry's inner boxes
    // after 78 bytes of fixed fields. Only the first entry is examined.
    auto entries = children(stsd->payload.subspan(8));
    if (entries.empty() || entries.front().payload.size() <= 78) return 0;
    // The low two bits of byte 21 hold the length size less one, so 3 means 4 bytes; 0 is left to
    // mean "no HEVC configuration".
    for (const auto& c : children(entries.front().payload.subspan(78)))
        if (c.type == "hvcC" && c.payload.size() >= 23) return (c.payload[21] & 3) + 1;
    return 0;
}

} // namespace

std::string handlerOf(ByteView trak) {
    auto mdia = firstChild(trak, "mdia");
    auto hdlr = mdia ? firstChild(mdia->payload, "hdlr") : std::nullopt;
    return hdlr && hdlr->payload.size() >= 12 ? fourCC(hdlr->payload, 8) : std::string();
}

TrackPlan planTrack(const SourceMovie& source, std::int64_t id) {
    TrackPlan t;
    t.source = &source;
    t.sourceID = id;
    t.newID = id;
    t.name = "track " + std::to_string(id) + " of " + quotedName(source.path());
    t.trak = source.track(id).payload;
    auto incomplete = [&] { return Error("The " + t.name + " is incomplete; the movie was not written."); };
    std::optional<Box> mdia;
    for (const auto& box : children(t.trak)) {
        if (box.type == "mdia" && !mdia) mdia = box;
        if (box.type == "edts" && !t.edts) t.edts = box.payload;
    }
    if (!mdia) throw incomplete();
    auto mdhd = firstChild(mdia->payload, "mdhd");
    auto minf = firstChild(mdia->payload, "minf");
    auto stbl = minf ? firstChild(minf->payload, "stbl") : std::nullopt;
    auto header = mdhd ? parseHeader(mdhd->payload, 4) : std::nullopt;
    if (!header || !stbl) throw incomplete();
    t.mdhd = mdhd->payload;
    t.stbl = stbl->payload;
    t.mediaTimescale = uint32(header->middle, 0);
    if (t.mediaTimescale == 0) throw incomplete();
    t.samples = TrackSamples::read(t.stbl, source.fileSize(), "the " + t.name);
    t.nalLengthSize = nalLengthSize(t.stbl);
    t.handler = handlerOf(t.trak);
    return t;
}

} // namespace shrinkwell::MovieAssembler
