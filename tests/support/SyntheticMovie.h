#pragma once
// Small QuickTime files described track by track (sample entry, samples, references), written
// with their samples in a media data box before or after the movie box.
#include "Boxes.h"

#include <string>
#include <vector>

namespace shrinkwell::test {

struct SyntheticTrack {
    std::uint32_t id = 1;
    std::string handler = "meta";
    std::string sampleEntry; // a whole box, e.g. boxes::mebx({...})
    std::vector<std::string> samples;
    std::uint32_t timescale = 600;
    std::uint32_t sampleDuration = 60;
    std::string tref; // children of "tref"
    std::string edts; // a whole "edts" box
    std::vector<std::uint32_t> syncSamples; // 1-based; empty: no sync table
};

struct SyntheticMovie {
    std::vector<SyntheticTrack> tracks;
    std::uint32_t timescale = 600;
    bool movieFirst = false;
    std::string movieLevelBoxes; // whole boxes after the tracks in the movie box (user data…)

    std::string file() const {
        using namespace boxes;
        std::string ftyp = box("ftyp", "qt  " + be32(0x200) + "qt  ");
        std::string data;
        for (const auto& t : tracks)
            for (const auto& s : t.samples) data += s;
        std::string mdat = box("mdat", data);
        // Offsets depend on the movie box's size only when it comes first; its size does not
        // depend on the offsets, so two passes settle them.
        std::string moovBox = moov(0);
        std::uint64_t dataStart = ftyp.size() + 8 + (movieFirst ? moovBox.size() : 0);
        moovBox = moov(dataStart);
        return movieFirst ? ftyp + moovBox + mdat : ftyp + mdat + moovBox;
    }

private:
    std::string moov(std::uint64_t dataStart) const {
        using namespace boxes;
        std::string traks;
        std::uint64_t offset = dataStart;
        for (const auto& t : tracks) {
            std::string sizes;
            for (const auto& s : t.samples) sizes += be32(std::uint32_t(s.size()));
            std::string stbl = stsd(t.sampleEntry) + fullBox("stts", 0, be32(1) + be32(std::uint32_t(t.samples.size())) + be32(t.sampleDuration)) +
                               fullBox("stsz", 0, be32(0) + be32(std::uint32_t(t.samples.size())) + sizes) +
                               fullBox("stsc", 0, be32(1) + be32(1) + be32(std::uint32_t(t.samples.size())) + be32(1)) +
                               fullBox("stco", 0, be32(1) + be32(std::uint32_t(offset)));
            if (!t.syncSamples.empty()) {
                std::string entries;
                for (auto s : t.syncSamples) entries += be32(s);
                stbl += fullBox("stss", 0, be32(std::uint32_t(t.syncSamples.size())) + entries);
            }
            for (const auto& s : t.samples) offset += s.size();
            std::uint32_t duration = std::uint32_t(t.samples.size()) * t.sampleDuration;
            std::string mdhdBox = fullBox("mdhd", 0, std::string(8, '\0') + be32(t.timescale) + be32(duration) + std::string(4, '\0'));
            std::string tkhdBox = fullBox("tkhd", 0, std::string(8, '\0') + be32(t.id) + be32(0) + be32(duration) +
                                                         std::string(60, '\0'));
            traks += box("trak", tkhdBox + t.edts + (t.tref.empty() ? "" : box("tref", t.tref)) +
                                     box("mdia", mdhdBox + hdlr(t.handler) + box("minf", box("stbl", stbl))));
        }
        std::string mvhdBox = fullBox("mvhd", 0, std::string(8, '\0') + be32(timescale) + be32(0) + std::string(76, '\0') +
                                                     be32(std::uint32_t(tracks.size() + 1)));
        return box("moov", mvhdBox + traks + movieLevelBoxes);
    }
};

} // namespace shrinkwell::test
