#pragma once
// A small Ultra HDR JPEG as phones write it: the primary picture with Adobe's hdr-gain-map XMP and an
// MPF index whose second picture, the gain map, carries its own hdr-gain-map XMP.
#include "TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace shrinkwell::test {

namespace ultrahdr {

inline void putBigEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += char((value >> (8 * i)) & 0xFF);
}

// An APP segment: marker, length (the length field counts itself), payload.
inline std::string segment(std::uint8_t marker, const std::string& payload) {
    std::string out = {char(0xFF), char(marker)};
    putBigEndian(out, std::uint32_t(payload.size() + 2), 2);
    return out + payload;
}

inline std::string xmpSegment(const std::string& attributes) {
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\" hdrgm:Version=\"1.0\" " +
        attributes + "/></rdf:RDF></x:xmpmeta>";
    return segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/", 29) + packet);
}

// The MPF segment for two pictures; offsets count from the MP header, which starts 8 bytes into it.
inline std::string mpfSegment(std::uint32_t primarySize, std::uint32_t gainMapSize, std::uint32_t gainMapOffset) {
    std::string mp = "MM";
    putBigEndian(mp, 42, 2);
    putBigEndian(mp, 8, 4); // the index follows the header
    putBigEndian(mp, 3, 2); // entries
    mp += std::string("\xB0\x00\x00\x07", 4), putBigEndian(mp, 4, 4), mp += "0100";
    mp += std::string("\xB0\x01\x00\x04", 4), putBigEndian(mp, 1, 4), putBigEndian(mp, 2, 4);
    mp += std::string("\xB0\x02\x00\x07", 4), putBigEndian(mp, 32, 4), putBigEndian(mp, 8 + 2 + 3 * 12 + 4, 4);
    putBigEndian(mp, 0, 4); // no next index
    putBigEndian(mp, 0x030000, 4), putBigEndian(mp, primarySize, 4), putBigEndian(mp, 0, 4), putBigEndian(mp, 0, 4);
    putBigEndian(mp, 0, 4), putBigEndian(mp, gainMapSize, 4), putBigEndian(mp, gainMapOffset, 4), putBigEndian(mp, 0, 4);
    return segment(0xE2, std::string("MPF\0", 4) + mp);
}

} // namespace ultrahdr

// Made once from two generated JPEGs (a picture and a grey gain map at half its size); empty when
// ffmpeg cannot make them.
inline std::filesystem::path generatedUltraHdrJpeg() {
    auto picture = generatedMedia("ultrahdr-primary.jpg", {"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1"});
    auto map = generatedMedia("ultrahdr-map.jpg",
                              {"-f", "lavfi", "-i", "testsrc2=size=160x120", "-frames:v", "1", "-pix_fmt", "gray"});
    if (picture.empty() || map.empty()) return {};
    const auto out = picture.parent_path() / "ultrahdr.jpg";
    if (std::filesystem::exists(out)) return out;
    const std::string primary = readFile(picture), gain = readFile(map);
    const std::string gainMap = gain.substr(0, 2) +
                                ultrahdr::xmpSegment("hdrgm:GainMapMin=\"0\" hdrgm:GainMapMax=\"2\" hdrgm:Gamma=\"1\" "
                                                     "hdrgm:HDRCapacityMin=\"0\" hdrgm:HDRCapacityMax=\"2\"") +
                                gain.substr(2);
    const std::string xmp = ultrahdr::xmpSegment("");
    const std::size_t mpfSize = ultrahdr::mpfSegment(0, 0, 0).size();
    const std::uint32_t primarySize = std::uint32_t(primary.size() + xmp.size() + mpfSize);
    const std::uint32_t mpHeader = std::uint32_t(2 + xmp.size() + 8);
    const std::string whole = primary.substr(0, 2) + xmp +
                              ultrahdr::mpfSegment(primarySize, std::uint32_t(gainMap.size()), primarySize - mpHeader) +
                              primary.substr(2) + gainMap;
    writeFile(out.string() + ".partial", whole);
    std::filesystem::rename(out.string() + ".partial", out);
    return out;
}

} // namespace shrinkwell::test
