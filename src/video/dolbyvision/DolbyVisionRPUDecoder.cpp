/*
 * Turns the bits of one RPU into key=value text lines and throws on whatever falls outside the
 * accepted subset. decode strips the framing bytes, then reads header, mapping and display
 * management in stream order from one shared bit reader, so a field has to be read even when its
 * value goes unused, or the later ones shift. readHeader also sets the members that give mapping
 * fields their width and scale. Mappings are remembered by id between calls, so the RPUs of a
 * stream must pass through the same decoder in order.
 */
#include "video/dolbyvision/DolbyVisionRPUDecoder.h"

#include "runtime/Numbers.h"
#include "runtime/Sha256.h"
#include "runtime/Text.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace shrinkwell {

namespace {

using Lines = std::vector<std::string>;
using Fraction = std::pair<std::int64_t, std::int64_t>;

// The noreturn attribute matters to callers: readPiece ends in a call to this function and has no
// return statement after it.
[[noreturn]] void refuse(std::string detail) { throw DolbyVisionRPUDecoder::DecodeError(std::move(detail)); }

std::string line(const char* key, std::uint64_t value) { return std::string(key) + "=" + std::to_string(value); }

std::string numbers(const std::vector<std::int64_t>& values) {
    std::vector<std::string> texts;
    for (auto v : values) texts.push_back(std::to_string(v));
    return joined(texts, " ");
}

// Fractions are printed unreduced, so 8192/8192 stays as it is and the text keeps the coded
// numerator.
std::string rationals(const std::vector<Fraction>& fractions) {
    std::vector<std::string> texts;
    for (auto [n, d] : fractions) texts.push_back(std::to_string(n) + "/" + std::to_string(d));
    return joined(texts, " ");
}

// The 16 bits are reinterpreted as two's complement before widening: 0xE000 becomes -8192, which
// over a denominator of 8192 prints as -8192/8192.
std::vector<Fraction> signedFractions(RBSPBitReader& r, int count, std::int64_t denominator) {
    std::vector<Fraction> out;
    for (int i = 0; i < count; ++i) out.emplace_back(std::int16_t(std::uint16_t(r.bits(16))), denominator);
    return out;
}

std::vector<Fraction> offsets(RBSPBitReader& r) {
    std::vector<Fraction> out;
    for (int i = 0; i < 3; ++i) {
        // For example, 2^29 gives 536870912/268435456, which is 2, while 2^31 gives
        // 1073741824/134217728, which is 8. Halving both parts keeps the scale the same on either
        // side of the limit.
        auto v = r.bits(32);
        // Values past 2^31 lose their low bit so that the numerator stays positive.
        out.push_back(v < (1ull << 31) ? Fraction(std::int64_t(v), 1ll << 28) : Fraction(std::int64_t(v >> 1), 1ll << 27));
    }
    return out;
}

// The extension blocks of one set; `count` is how many this RPU has read so far.
void readExtensionSet(RBSPBitReader& r, int set, std::uint64_t& count, Lines& out) {
    // The block count is followed by padding up to the next byte boundary. The limit of 32 covers
    // both sets together because count is passed by reference: 20 blocks in the first set leave
    // room for 12 in the second.
    auto blocks = r.unsignedGolomb();
    r.alignToByte();
    if (blocks + count > 32) refuse("too many extension blocks");
    for (std::uint64_t i = 0; i < blocks; ++i, ++count) {
        // The length counts the payload bytes only, not the level byte read after it. A length of
        // 0 is accepted and leaves nothing after the last colon. Level 2 with bytes 0x10 0x20 in
        // set 1 gives ext_block=1:2:1020.
        auto length = r.unsignedGolomb();
        if (length > 4096) refuse("extension block length");
        auto level = r.bits(8);
        std::vector<std::uint8_t> payload;
        for (std::uint64_t b = 0; b < length; ++b) payload.push_back(std::uint8_t(r.bits(8)));
        out.push_back("ext_block=" + std::to_string(set) + ":" + std::to_string(level) + ":" +
                      DolbyVisionRPUDecoder::hex(payload));
    }
}

} // namespace

// The base class is initialized before detail_, so the message is built while detail still holds
// its text; only then is it moved.
DolbyVisionRPUDecoder::DecodeError::DecodeError(std::string detail)
    : Error("Unsupported Dolby Vision RPU: " + detail), detail_(std::move(detail)) {}

std::string DolbyVisionRPUDecoder::Frame::hash(const std::vector<std::string>& lines) {
    return sha256Hex(joined(lines, "\n"));
}

std::string DolbyVisionRPUDecoder::hex(std::span<const std::uint8_t> bytes) { return toHex(bytes.data(), bytes.size()); }

DolbyVisionRPUDecoder::Frame DolbyVisionRPUDecoder::decode(std::span<const std::uint8_t> rbsp) {
    if (rbsp.empty() || rbsp[0] != 0x19) refuse("missing RPU prefix");
    // Trailing zero bytes are dropped to find the real last byte, which must be 0x80. Stopping at
    // 1 keeps the index in range when nothing but zeros follows the prefix.
    auto end = rbsp.size();
    while (end > 1 && rbsp[end - 1] == 0) --end;
    if (end < 2 || rbsp[end - 1] != 0x80) refuse("missing RPU terminator");
    // The prefix byte is left out but the 0x80 terminator stays in the reader, so remaining()
    // includes its 8 bits.
    RBSPBitReader r(rbsp.subspan(1, end - 1));

    // The header has to come first: readMapping and coefficient depend on the bit depth,
    // coefficient type and denominator it stores, and the residual check below tests the flag it
    // sets.
    auto headerLines = readHeader(r);
    auto dmPresent = r.bits(1);
    auto usePrevious = r.bits(1);
    if (!disableResidual) refuse("residual layer (NLQ)");
    Lines mapping;
    if (usePrevious == 1) {
        auto id = r.unsignedGolomb();
        if (id > 15) refuse("RPU id " + std::to_string(id));
        // An id that was never stored falls back to mapping 0. The stored lines are reused whole,
        // so the frame then shows vdr_rpu_id=0 and not the id that was asked for.
        auto found = mappings.find(id);
        if (found == mappings.end()) found = mappings.find(0);
        if (found == mappings.end()) refuse("missing previous mapping");
        mapping = found->second;
    } else {
        mapping = readMapping(r);
    }
    if (dmPresent != 1) refuse("no DM metadata");
    auto [dm, extensions] = readDisplayManagement(r);

    Frame frame;
    frame.lines = {"[SIDE_DATA]", "side_data_type=Dolby Vision RPU Data", "[/SIDE_DATA]", "[SIDE_DATA]",
                   "side_data_type=Dolby Vision Metadata"};
    for (auto* part : {&headerLines, &mapping, &dm}) frame.lines.insert(frame.lines.end(), part->begin(), part->end());
    frame.lines.push_back("[/SIDE_DATA]");
    // Sorting makes the result independent of the order of the blocks in the RPU. The order is
    // textual, so level 10 comes before level 2. These lines are returned apart from frame.lines,
    // and a hash of those alone does not cover them.
    std::sort(extensions.begin(), extensions.end());
    frame.extensions = std::move(extensions);
    return frame;
}

std::vector<std::string> DolbyVisionRPUDecoder::readHeader(RBSPBitReader& r) {
    auto type = r.bits(6);
    if (type != 2) refuse("RPU type " + std::to_string(type));
    auto format = r.bits(11);
    auto profile = r.bits(4);
    auto level = r.bits(4);
    if (r.bits(1) != 1) refuse("no sequence info");
    auto chromaFilter = r.bits(1);
    auto coefType = r.bits(2);
    // Only coefficient type 0 codes its denominator in the stream, limited to 13 to 32 bits. Type
    // 1 carries 32-bit floats, which coefficient scales by 2^32 using this default.
    std::uint64_t denominator = 32;
    if (coefType == 0) {
        denominator = r.unsignedGolomb();
        if (denominator < 13 || denominator > 32) refuse("coefficient denominator " + std::to_string(denominator));
    } else if (coefType != 1) {
        refuse("coefficient type " + std::to_string(coefType));
    }
    auto normalized = r.bits(2);
    auto fullRange = r.bits(1);
    // Just the low 8 of the 11 bits may be set: 18 passes, 256 is refused.
    if (format & 0x700) refuse("RPU format " + std::to_string(format));
    auto blDepth = r.unsignedGolomb();
    auto elDepth = r.unsignedGolomb();
    auto vdrDepth = r.unsignedGolomb();
    // Depths are coded minus 8, so a coded 2 means 10 bits and the limit of 8 means 16. The
    // enhancement value is tested and printed by its low byte alone: 258 (0x102) also prints as
    // 10.
    if (blDepth > 8 || elDepth >= 65536 || (elDepth & 0xFF) > 8 || vdrDepth > 8) refuse("bit depth");
    auto spatialFilter = r.bits(1);
    if (r.bits(3) != 0) refuse("compressed DM metadata");
    auto elSpatialFilter = r.bits(1);
    auto residualDisabled = r.bits(1);

    Lines lines = {line("rpu_type", type),
                   line("rpu_format", format),
                   line("vdr_rpu_profile", profile),
                   line("vdr_rpu_level", level),
                   line("chroma_resampling_explicit_filter_flag", chromaFilter),
                   line("coef_data_type", coefType),
                   line("coef_log2_denom", denominator),
                   line("vdr_rpu_normalized_idc", normalized),
                   line("bl_video_full_range_flag", fullRange),
                   line("bl_bit_depth", blDepth + 8),
                   line("el_bit_depth", (elDepth & 0xFF) + 8),
                   line("vdr_bit_depth", vdrDepth + 8),
                   line("spatial_resampling_filter_flag", spatialFilter),
                   line("el_spatial_resampling_filter_flag", elSpatialFilter),
                   line("disable_residual_flag", residualDisabled)};
    // The members change only after the last check, so a refused header leaves the values of the
    // previous RPU in place.
    header = lines;
    bitDepth = int(blDepth + 8);
    coefficientType = int(coefType);
    denominatorBits = int(denominator);
    disableResidual = residualDisabled == 1;
    return lines;
}

std::vector<std::string> DolbyVisionRPUDecoder::readMapping(RBSPBitReader& r) {
    auto id = r.unsignedGolomb();
    if (id > 15) refuse("RPU id " + std::to_string(id));
    auto colorSpace = r.unsignedGolomb();
    auto chromaFormat = r.unsignedGolomb();
    std::vector<std::vector<std::int64_t>> pivots(3);
    for (auto& component : pivots) {
        // The coded count is two less than the real one, so a component has 2 to 9 pivots and
        // therefore 1 to 8 pieces.
        auto count = r.unsignedGolomb() + 2;
        if (count > 9) refuse(std::to_string(count) + " pivots");
        std::uint64_t sum = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            // Pivots are coded as differences, so steps of 64 and 100 give the pivots 64 and 164.
            // The cap applies to the stored value while the running sum goes on uncapped.
            sum += r.bits(bitDepth);
            component.push_back(std::int64_t(std::min<std::uint64_t>(sum, 65535)));
        }
    }
    auto xPartitions = r.unsignedGolomb() + 1;
    auto yPartitions = r.unsignedGolomb() + 1;
    Lines lines = {line("vdr_rpu_id", id),
                   line("mapping_color_space", colorSpace),
                   line("mapping_chroma_format_idc", chromaFormat),
                   "nlq_method_idc=-1",
                   "nlq_method_idc_name=none",
                   line("num_x_partitions", xPartitions),
                   line("num_y_partitions", yPartitions)};
    // A second loop is needed because the stream holds the pivots of all three components, then
    // the partition counts, and only then the pieces. N pivots enclose N - 1 pieces, hence the
    // start at 1.
    for (auto& component : pivots) {
        lines.push_back("[COMPONENT]");
        lines.push_back("pivots=" + numbers(component));
        for (std::size_t piece = 1; piece < component.size(); ++piece) {
            auto pieceLines = readPiece(r);
            lines.insert(lines.end(), pieceLines.begin(), pieceLines.end());
        }
        lines.push_back("[/COMPONENT]");
    }
    // Stored only once all pieces have been read, so a mapping that fails halfway never replaces
    // the earlier one with the same id.
    mappings[id] = lines;
    return lines;
}

std::vector<std::string> DolbyVisionRPUDecoder::readPiece(RBSPBitReader& r) {
    auto idc = r.unsignedGolomb();
    std::vector<std::int64_t> coefficients;
    if (idc == 0) {
        auto orderMinus1 = r.unsignedGolomb();
        if (orderMinus1 > 1) refuse("polynomial order");
        // The interpolation flag exists only for order 1; the short-circuit keeps a second-order
        // piece from consuming a bit that belongs to its first coefficient.
        if (orderMinus1 == 0 && r.bits(1) == 1) refuse("linear interpolation");
        auto order = orderMinus1 + 1;
        // A polynomial has one coefficient more than its order, the constant term included: order
        // 2 reads three.
        for (std::uint64_t i = 0; i <= order; ++i) coefficients.push_back(coefficient(r));
        return {"[SECTION]", "mapping_idc=0", "mapping_idc_name=polynomial", line("poly_order", order),
                "poly_coef=" + numbers(coefficients), "[/SECTION]"};
    }
    if (idc == 1) {
        auto orderMinus1 = r.bits(2);
        if (orderMinus1 == 3) refuse("MMR order");
        auto order = orderMinus1 + 1;
        auto constant = coefficient(r);
        // The constant precedes these and is kept apart. Seven coefficients follow per order, so
        // order 3 reads 21.
        for (std::uint64_t i = 0; i < 7 * order; ++i) coefficients.push_back(coefficient(r));
        return {"[SECTION]", "mapping_idc=1", "mapping_idc_name=mmr", line("mmr_order", order),
                "mmr_constant=" + std::to_string(constant), "mmr_coef=" + numbers(coefficients), "[/SECTION]"};
    }
    refuse("mapping idc " + std::to_string(idc));
}

std::int64_t DolbyVisionRPUDecoder::coefficient(RBSPBitReader& r) {
    if (coefficientType == 0) {
        // A damaged RPU can make ipart × 2^d leave 64 bits; that is a refusal, not an overflow.
        __int128 whole = r.signedGolomb();
        // The fraction is added to the signed whole part and does not take its sign. With 13
        // denominator bits, whole 1 and fraction 4096 give 12288 (1.5), while whole -1 and the
        // same fraction give -4096 (-0.5).
        __int128 value = whole * (__int128(1) << denominatorBits) + __int128(r.bits(denominatorBits));
        if (value < INT64_MIN || value > INT64_MAX) refuse("coefficient out of range");
        return std::int64_t(value);
    }
    // The float's bit pattern is scaled to the same fixed-point form and truncated: 0.5 with 32
    // denominator bits becomes 2147483648.
    auto value = truncatedInt64(double(std::bit_cast<float>(std::uint32_t(r.bits(32)))) * std::ldexp(1.0, denominatorBits));
    if (!value) refuse("coefficient out of range");
    return *value;
}

std::pair<std::vector<std::string>, std::vector<std::string>> DolbyVisionRPUDecoder::readDisplayManagement(RBSPBitReader& r) {
    auto affected = r.unsignedGolomb();
    auto current = r.unsignedGolomb();
    // Both ids must agree, which is why only one of them is printed.
    if (affected > 15 || affected != current) refuse("DM metadata id");
    auto sceneRefresh = r.unsignedGolomb();
    auto yccToRgb = signedFractions(r, 9, 8192);
    auto yccOffsets = offsets(r);
    auto rgbToLms = signedFractions(r, 9, 16384);
    auto eotf = r.bits(16);
    auto eotf0 = r.bits(16);
    auto eotf1 = r.bits(16);
    auto eotf2 = r.bits(32);
    auto signalDepth = r.bits(5);
    if (signalDepth < 8 || signalDepth > 16) refuse("signal bit depth");
    auto colorSpace = r.bits(2);
    auto chromaFormat = r.bits(2);
    auto fullRange = r.bits(2);
    auto minPQ = r.bits(12);
    auto maxPQ = r.bits(12);
    auto diagonal = r.bits(10);
    Lines lines = {line("dm_metadata_id", affected),
                   line("scene_refresh_flag", sceneRefresh),
                   "ycc_to_rgb_matrix=" + rationals(yccToRgb),
                   "ycc_to_rgb_offset=" + rationals(yccOffsets),
                   "rgb_to_lms_matrix=" + rationals(rgbToLms),
                   line("signal_eotf", eotf),
                   line("signal_eotf_param0", eotf0),
                   line("signal_eotf_param1", eotf1),
                   line("signal_eotf_param2", eotf2),
                   line("signal_bit_depth", signalDepth),
                   line("signal_color_space", colorSpace),
                   line("signal_chroma_format", chromaFormat),
                   line("signal_full_range_flag", fullRange),
                   line("source_min_pq", minPQ),
                   line("source_max_pq", maxPQ),
                   line("source_diagonal", diagonal)};

    Lines extensions;
    std::uint64_t blocks = 0;
    readExtensionSet(r, 1, blocks, extensions);
    // The second set is optional. With 48 bits or fewer left, terminator byte included, it is
    // skipped without an error.
    if (r.remaining() >= 49) readExtensionSet(r, 2, blocks, extensions);
    return {lines, extensions};
}

} // namespace shrinkwell
