/*
 * Decides whether the native export can take a track and words the refusal when it cannot. PCM
 * audio goes through a rate and channel check that yields AAC settings; a copied track passes when
 * its media type packs to the same number as its format's media code.
 */
#include "video/export/ExportTrackInputs.h"

#include "platform/media/NativeExportError.h"
#include "runtime/Utf8.h"

#include <cmath>
#include <limits>

namespace shrinkwell::ExportTrackInputs {

namespace {

std::string wholeHz(double rate) {
    // A rate that is no finite number within 64 bits has no whole-number form; say what it is.
    if (!std::isfinite(rate) || std::fabs(rate) >= 9.2e18) return std::isnan(rate) ? "an unknown rate of" : "an unusable rate of";
    // The cast drops the fraction, so 7999.9 reads 7999; the limit above stays just under 2^63,
    // past which the cast is undefined.
    return std::to_string(static_cast<std::int64_t>(rate));
}

} // namespace

AacSettings aacSettings(double sampleRate, int channels) {
    // A NaN rate fails both comparisons and is refused.
    bool accepted = (channels == 1 || channels == 2) && sampleRate >= 8000 && sampleRate <= 48000;
    if (!accepted)
        throw NativeExportError("PCM audio with " + std::to_string(channels) + " channels at " + wholeHz(sampleRate) +
                                " Hz needs FFmpeg for AAC");
    return {sampleRate, channels, static_cast<std::int64_t>(channels) * 128000};
}

std::uint32_t code(const std::string& text) {
    std::uint32_t packed = 0;
    // The unsigned cast stops bytes from 0x80 up from sign-extending over those already packed.
    // "soun" gives 0x736F756E; shorter text is not padded, so "ab" gives 0x6162.
    for (std::size_t i = 0; i < text.size() && i < 4; ++i) packed = (packed << 8) | static_cast<unsigned char>(text[i]);
    return packed;
}

std::string fourCC(std::uint32_t value) {
    std::string bytes;
    for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    return sanitizeUtf8(bytes);
}

std::string refusal(const std::string& mediaType, std::uint32_t formatMediaCode, std::uint32_t formatSubtype) {
    std::string kind = mediaType == "auxv" ? "auxiliary picture (depth)" : mediaType;
    return "the " + kind + " track (" + fourCC(formatMediaCode) + " format " + fourCC(formatSubtype) +
           ") cannot be copied by the hardware export";
}

void checkPassthrough(const std::string& mediaType, std::uint32_t formatMediaCode, std::uint32_t formatSubtype) {
    if (code(mediaType) != formatMediaCode) throw NativeExportError(refusal(mediaType, formatMediaCode, formatSubtype));
}

} // namespace shrinkwell::ExportTrackInputs
