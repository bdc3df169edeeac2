#pragma once
// What the native export does with the tracks besides its video: linear PCM becomes AAC, other
// tracks are copied unchanged, and what it cannot carry is refused with a sentence saying why.
#include <cstdint>
#include <string>

namespace shrinkwell::ExportTrackInputs {

struct AacSettings {
    double sampleRate = 0; // Hz, unchanged from the source
    int channels = 0;
    std::int64_t bitRate = 0; // 128 kbit/s per channel
};

// Mono or stereo from 8,000 to 48,000 Hz (both included); anything else throws NativeExportError
// "PCM audio with <channels> channels at <whole Hz> Hz needs FFmpeg for AAC".
AacSettings aacSettings(double sampleRate, int channels);

// The track's media type (its handler, "soun", "meta", "auxv") and its format's media code and
// subtype. Throws NativeExportError "the <kind> track (<media> format <subtype>) cannot be copied
// by the hardware export" unless the media type's first four bytes equal the format's media code.
void checkPassthrough(const std::string& mediaType, std::uint32_t formatMediaCode, std::uint32_t formatSubtype);
// The same refusal, for a track whose codes agree but which nothing here can write.
std::string refusal(const std::string& mediaType, std::uint32_t formatMediaCode, std::uint32_t formatSubtype);

// Packs up to four bytes of a text, the first most significant.
std::uint32_t code(const std::string& text);
// The four bytes of a code, most significant first, as UTF-8 (invalid bytes become U+FFFD).
std::string fourCC(std::uint32_t code);

} // namespace shrinkwell::ExportTrackInputs
