/*
 * Builds RPUs bit by bit and checks what the decoder makes of them: canonical lines, extension
 * blocks, stored mappings, or a refusal with an exact reason. BitWriter packs the bits, and Rpu
 * writes the fields in the order the decoder reads them, with defaults that decode cleanly. A test
 * changes one or a few fields and calls bytes(). The expected text is put together from
 * headerLines, mappingLines and dmLines, which mirror those defaults, so a changed default needs a
 * matching change there.
 */
#include "video/dolbyvision/DolbyVisionRPUDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>

namespace shrinkwell {
namespace {

using Lines = std::vector<std::string>;

// Packs bits from the highest to the lowest, as the decoder reads them. Starting with used at 8
// makes the first bit open a byte, so bytes.back() is never called on an empty vector.
struct BitWriter {
    std::vector<std::uint8_t> bytes;
    int used = 8; // bits used in the last byte

    void u(std::uint64_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 8) bytes.push_back(0), used = 0;
            bytes.back() |= std::uint8_t(((value >> i) & 1) << (7 - used++));
        }
    }
    // Unsigned Exp-Golomb code: value + 1 in binary, after one zero fewer than its digits. For 4
    // that is 5, binary 101, written as 00101; for 0 it is the single bit 1.
    void ue(std::uint64_t value) {
        int width = std::bit_width(value + 1);
        u(0, width - 1);
        u(value + 1, width);
    }
    // Signed values are folded into unsigned ones: 1 becomes 1, -1 becomes 2, 2 becomes 3 and -2
    // becomes 4. The 64-bit types leave room for whole parts of 2^31 and -2^31, which the range
    // tests write.
    void se(std::int64_t value) { ue(value > 0 ? std::uint64_t(2 * value - 1) : std::uint64_t(-2 * value)); }
    // The unused bits of the last byte are already zero, so it is enough to make the next write
    // open a new byte. On a byte boundary this changes nothing.
    void align() { used = 8; }
};

// Stands for whole * 2^denominator + fraction, the integer the decoder prints. With 23 bits, {1,
// 0} prints as 8388608 and {-1, 3} as -8388605.
struct Coefficient {
    std::int64_t whole = 0;
    std::uint64_t fraction = 0;
};

// One RPU, written field by field; each member is a field a test may change.
struct Rpu {
    // The denominator is also the width of each fixed-point fraction. It is written only when
    // coefType is 0.
    int type = 2, format = 0, coefType = 0, denominator = 23;
    // Depths are stored less 8, so 2 stands for 10 bits and 4 for 12. The base layer depth also
    // sets the width of the pivots.
    std::uint64_t blMinus8 = 2, elMinus8 = 2, vdrMinus8 = 4;
    int seqInfo = 1, compressed = 0, disableResidual = 1, dmPresent = 1;
    bool usePrevious = false;
    std::uint64_t previousID = 0, mappingID = 0;
    // The decoder adds these up to get the pivots. There must be at least two, since the count is
    // written as size - 2, and each gap between neighbours gets one mapping piece.
    std::vector<std::uint64_t> pivotDeltas{0, 1023}; // of the first component
    // The first three apply to the first component's pieces; mmrOrderMinus1 belongs to the second
    // component.
    std::uint64_t firstIdc = 0, polyOrderMinus1 = 0, linear = 0, mmrOrderMinus1 = 0;
    std::int64_t firstWhole = 1;              // integer part of the first component's second coefficient
    std::vector<float> floats{0.5f, -1.25f}; // the first component's coefficients when coefType is 1
    std::uint64_t affected = 0, current = 0, signalDepth = 12;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> extensions{{1, {0x00, 0x3e, 0x0e}}, {2, {0x08, 0x00}}};
    // Writes extra bits between the first extension set and the terminator. It has to hold a
    // callable, because displayManagement calls it without a check.
    std::function<void(BitWriter&)> afterExtensions = [](BitWriter&) {};

    void coefficient(BitWriter& w, Coefficient c, float f = 0) const {
        // A float goes out as its raw 32 bits. Callers that pass no float write 0, so with
        // coefType 1 only the first component has coefficients other than zero.
        if (coefType == 1) return w.u(std::bit_cast<std::uint32_t>(f), 32);
        w.se(c.whole);
        w.u(c.fraction, denominator);
    }

    void mapping(BitWriter& w) const {
        w.ue(mappingID);
        w.ue(0);
        w.ue(0);
        w.ue(pivotDeltas.size() - 2);
        for (auto d : pivotDeltas) w.u(d, int(blMinus8 + 8));
        // A pivot count of 0 means two pivots. They are written as 0 and 1023 at the base layer's
        // width, which must be at least 10 bits to hold 1023.
        for (int c = 1; c < 3; ++c) w.ue(0), w.u(0, int(blMinus8 + 8)), w.u(1023, int(blMinus8 + 8));
        // These two zeros are the partition counts less 1, which is why the expected lines show
        // num_x_partitions=1 and num_y_partitions=1.
        w.ue(0);
        w.ue(0);
        for (std::size_t p = 1; p < pivotDeltas.size(); ++p) {
            w.ue(firstIdc);
            w.ue(polyOrderMinus1);
            // The linear flag is in the stream only for a first-order polynomial. Writing it for
            // order 2 would shift the bits that follow.
            if (polyOrderMinus1 == 0) w.u(linear, 1);
            coefficient(w, {0, 5}, floats[0]);
            coefficient(w, {firstWhole, 0}, floats[1]);
            if (polyOrderMinus1 == 1) coefficient(w, {0, 0});
        }
        w.ue(1); // MMR of order 1: a constant and 7 coefficients
        w.u(mmrOrderMinus1, 2);
        coefficient(w, {0, 1});
        for (int i = 0; i < 7; ++i) coefficient(w, {-1, 3});
        w.ue(0); // a polynomial of order 2
        w.ue(1);
        for (int i = 0; i < 3; ++i) coefficient(w, {0, std::uint64_t(i)});
    }

    void displayManagement(BitWriter& w) const {
        w.ue(affected);
        w.ue(current);
        w.ue(1);
        // Negative entries are written as 16-bit two's complement, so -1540 goes out as 63996 and
        // must be printed as -1540 again.
        for (int v : {9574, 0, 13802, 9574, -1540, -5348, 9574, 17610, 0}) w.u(std::uint16_t(v), 16);
        // The second offset, 2147483649, does not fit a signed 32-bit numerator. The expected line
        // therefore shows 1073741824/134217728, which is exactly 8, where the written value is
        // very slightly more.
        for (std::uint64_t v : {0x08000000ull, 0x80000001ull, 0ull}) w.u(v, 32);
        for (int v : {7222, 8771, 390, 2654, 12430, 1300, 0, 422, 15962}) w.u(std::uint16_t(v), 16);
        w.u(39322, 16), w.u(15867, 16), w.u(228, 16), w.u(1383604, 32);
        w.u(signalDepth, 5), w.u(0, 2), w.u(0, 2), w.u(1, 2);
        w.u(62, 12), w.u(3696, 12), w.u(42, 10);
        w.ue(extensions.size());
        w.align();
        // The length counts the payload without the level byte. Blocks are not aligned to bytes,
        // so the width of the length code decides where in a byte the set ends; the second-set
        // test relies on this.
        for (auto& [level, payload] : extensions) {
            w.ue(payload.size());
            w.u(level, 8);
            for (auto b : payload) w.u(b, 8);
        }
        afterExtensions(w);
    }

    std::vector<std::uint8_t> bytes() const {
        BitWriter w;
        w.u(0x19, 8);
        // Fields stand in the order of headerLines, where the constants written here reappear:
        // profile 1, level 0 and the chroma filter flag 0.
        w.u(type, 6), w.u(format, 11), w.u(1, 4), w.u(0, 4), w.u(seqInfo, 1), w.u(0, 1), w.u(coefType, 2);
        if (coefType == 0) w.ue(denominator);
        w.u(1, 2), w.u(0, 1);
        w.ue(blMinus8), w.ue(elMinus8), w.ue(vdrMinus8);
        w.u(0, 1), w.u(compressed, 3), w.u(0, 1), w.u(disableResidual, 1);
        w.u(dmPresent, 1), w.u(usePrevious, 1);
        if (usePrevious) w.ue(previousID);
        else mapping(w);
        // Written even when dmPresent is 0, as the decoder is expected to refuse that flag anyway.
        displayManagement(w);
        w.align();
        // The terminator must be a whole byte of its own, hence the align before it.
        w.u(0x80, 8);
        return w.bytes;
    }
};

// Turns each outcome into one string, so a table of cases needs a single comparison. The decoder
// comes from the caller because the mappings it has stored may matter to a later call.
std::string decodeFailure(DolbyVisionRPUDecoder& d, const std::vector<std::uint8_t>& rbsp) {
    try {
        d.decode(rbsp);
    } catch (const DolbyVisionRPUDecoder::DecodeError& e) {
        EXPECT_EQ(std::string(e.what()), "Unsupported Dolby Vision RPU: " + e.detail());
        return e.detail();
    } catch (const RBSPBitReader::ReadError& e) {
        return e.kind == RBSPBitReader::ReadError::Kind::overrun ? "(overrun)" : "(invalid code)";
    }
    return "(no error)";
}

std::string decodeFailure(const Rpu& rpu) {
    // A new decoder has no stored mappings, which the "missing previous mapping" case depends on.
    DolbyVisionRPUDecoder d;
    return decodeFailure(d, rpu.bytes());
}

const Lines headerLines = {"rpu_type=2", "rpu_format=0", "vdr_rpu_profile=1", "vdr_rpu_level=0",
                           "chroma_resampling_explicit_filter_flag=0", "coef_data_type=0", "coef_log2_denom=23",
                           "vdr_rpu_normalized_idc=1", "bl_video_full_range_flag=0", "bl_bit_depth=10", "el_bit_depth=10",
                           "vdr_bit_depth=12", "spatial_resampling_filter_flag=0", "el_spatial_resampling_filter_flag=0",
                           "disable_residual_flag=1"};

// Only the id and the first component's pieces vary. The seven MMR coefficients are -1 * 2^23 + 3,
// and the last component's 0, 1 and 2 are bare fractions.
Lines mappingLines(const std::string& id, const Lines& firstPieces) {
    Lines l = {"vdr_rpu_id=" + id, "mapping_color_space=0", "mapping_chroma_format_idc=0", "nlq_method_idc=-1",
               "nlq_method_idc_name=none", "num_x_partitions=1", "num_y_partitions=1", "[COMPONENT]", "pivots=0 1023"};
    l.insert(l.end(), firstPieces.begin(), firstPieces.end());
    Lines rest = {"[/COMPONENT]", "[COMPONENT]", "pivots=0 1023", "[SECTION]", "mapping_idc=1", "mapping_idc_name=mmr",
                  "mmr_order=1", "mmr_constant=1",
                  "mmr_coef=-8388605 -8388605 -8388605 -8388605 -8388605 -8388605 -8388605", "[/SECTION]",
                  "[/COMPONENT]", "[COMPONENT]", "pivots=0 1023", "[SECTION]", "mapping_idc=0",
                  "mapping_idc_name=polynomial", "poly_order=2", "poly_coef=0 1 2", "[/SECTION]", "[/COMPONENT]"};
    l.insert(l.end(), rest.begin(), rest.end());
    return l;
}

// The default pair {0, 5} and {1, 0} at 23 fraction bits: 5, and 1 * 2^23 = 8388608.
const Lines linearPiece = {"[SECTION]", "mapping_idc=0", "mapping_idc_name=polynomial", "poly_order=1",
                           "poly_coef=5 8388608", "[/SECTION]"};

const Lines dmLines = {
    "dm_metadata_id=0", "scene_refresh_flag=1",
    "ycc_to_rgb_matrix=9574/8192 0/8192 13802/8192 9574/8192 -1540/8192 -5348/8192 9574/8192 17610/8192 0/8192",
    "ycc_to_rgb_offset=134217728/268435456 1073741824/134217728 0/268435456",
    "rgb_to_lms_matrix=7222/16384 8771/16384 390/16384 2654/16384 12430/16384 1300/16384 0/16384 422/16384 "
    "15962/16384",
    "signal_eotf=39322", "signal_eotf_param0=15867", "signal_eotf_param1=228", "signal_eotf_param2=1383604",
    "signal_bit_depth=12", "signal_color_space=0", "signal_chroma_format=0", "signal_full_range_flag=1",
    "source_min_pq=62", "source_max_pq=3696", "source_diagonal=42"};

Lines frameLines(const Lines& mapping) {
    Lines l = {"[SIDE_DATA]", "side_data_type=Dolby Vision RPU Data", "[/SIDE_DATA]", "[SIDE_DATA]",
               "side_data_type=Dolby Vision Metadata"};
    for (auto* part : {&headerLines, &mapping, &dmLines}) l.insert(l.end(), part->begin(), part->end());
    l.push_back("[/SIDE_DATA]");
    return l;
}

TEST(DolbyVisionRPUDecoder, DecodesAFrameIntoItsCanonicalLines) {
    DolbyVisionRPUDecoder d;
    auto frame = d.decode(Rpu{}.bytes());
    EXPECT_EQ(frame.lines, frameLines(mappingLines("0", linearPiece)));
    // The numbers are the set, then the level, then the payload in hex. These lines are kept apart
    // from frame.lines, so they do not show up in the expected frame text.
    EXPECT_EQ(frame.extensions, (Lines{"ext_block=1:1:003e0e", "ext_block=1:2:0800"}));
    EXPECT_EQ(d.header, headerLines);
    EXPECT_EQ(d.bitDepth, 10);
    EXPECT_EQ(d.denominatorBits, 23);
    EXPECT_TRUE(d.disableResidual);
}

TEST(DolbyVisionRPUDecoder, FramingIgnoresTrailingZerosAndRefusesMissingMarkers) {
    auto plain = Rpu{}.bytes();
    auto padded = plain;
    padded.insert(padded.end(), {0, 0, 0});
    DolbyVisionRPUDecoder a, b;
    EXPECT_EQ(a.decode(plain).lines, b.decode(padded).lines);

    auto noTerminator = plain;
    noTerminator.back() = 0x40;
    // Trailing zeros go before the terminator is looked for, so the prefix followed by zeros has
    // none. In the last case the byte 0x08 gives type 2 in six bits and leaves too few bits for
    // the 11-bit format.
    struct Case {
        std::vector<std::uint8_t> rbsp;
        std::string detail;
    } cases[] = {{{}, "missing RPU prefix"},
                 {{0x18, 0x80}, "missing RPU prefix"},
                 {{0x19}, "missing RPU terminator"},
                 {{0x19, 0, 0, 0}, "missing RPU terminator"},
                 {noTerminator, "missing RPU terminator"},
                 {{0x19, 0x08, 0x80}, "(overrun)"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.detail);
        DolbyVisionRPUDecoder d;
        EXPECT_EQ(decodeFailure(d, c.rbsp), c.detail);
    }
}

TEST(DolbyVisionRPUDecoder, RefusesWhatProfile84StreamsDoNotUse) {
    // Each case spoils a default RPU in one respect and expects the reason word for word. An
    // elMinus8 of 65538 has a valid low byte and is still refused, so the whole value is checked
    // too. For "DM metadata id", 16 is set in both fields to test the range alone, while current =
    // 1 tests that the two ids must agree.
    struct Case {
        std::function<void(Rpu&)> change;
        std::string detail;
    } cases[] = {
        {[](Rpu& r) { r.type = 3; }, "RPU type 3"},
        {[](Rpu& r) { r.seqInfo = 0; }, "no sequence info"},
        {[](Rpu& r) { r.coefType = 2; }, "coefficient type 2"},
        {[](Rpu& r) { r.denominator = 12; }, "coefficient denominator 12"},
        {[](Rpu& r) { r.denominator = 33; }, "coefficient denominator 33"},
        {[](Rpu& r) { r.format = 0x100; }, "RPU format 256"},
        {[](Rpu& r) { r.blMinus8 = 9; }, "bit depth"},
        {[](Rpu& r) { r.elMinus8 = 65536 + 2; }, "bit depth"},
        {[](Rpu& r) { r.elMinus8 = 9; }, "bit depth"},
        {[](Rpu& r) { r.vdrMinus8 = 9; }, "bit depth"},
        {[](Rpu& r) { r.compressed = 1; }, "compressed DM metadata"},
        {[](Rpu& r) { r.disableResidual = 0; }, "residual layer (NLQ)"},
        {[](Rpu& r) { r.mappingID = 16; }, "RPU id 16"},
        {[](Rpu& r) { r.usePrevious = true, r.previousID = 16; }, "RPU id 16"},
        {[](Rpu& r) { r.usePrevious = true; }, "missing previous mapping"},
        {[](Rpu& r) { r.pivotDeltas.assign(10, 1); }, "10 pivots"},
        {[](Rpu& r) { r.firstIdc = 2; }, "mapping idc 2"},
        {[](Rpu& r) { r.polyOrderMinus1 = 2; }, "polynomial order"},
        {[](Rpu& r) { r.linear = 1; }, "linear interpolation"},
        {[](Rpu& r) { r.mmrOrderMinus1 = 3; }, "MMR order"},
        {[](Rpu& r) { r.dmPresent = 0; }, "no DM metadata"},
        {[](Rpu& r) { r.affected = r.current = 16; }, "DM metadata id"},
        {[](Rpu& r) { r.current = 1; }, "DM metadata id"},
        {[](Rpu& r) { r.signalDepth = 7; }, "signal bit depth"},
        {[](Rpu& r) { r.signalDepth = 17; }, "signal bit depth"},
        {[](Rpu& r) { r.extensions.assign(33, {1, {}}); }, "too many extension blocks"},
        {[](Rpu& r) { r.extensions = {{1, std::vector<std::uint8_t>(4097)}}; }, "extension block length"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.detail);
        Rpu rpu;
        c.change(rpu);
        EXPECT_EQ(decodeFailure(rpu), c.detail);
    }
}

TEST(DolbyVisionRPUDecoder, ReadsFixedAndFloatCoefficients) {
    Rpu floating;
    floating.coefType = 1;
    DolbyVisionRPUDecoder d;
    auto lines = d.decode(floating.bytes()).lines;
    // Floats are scaled by 2^32 whatever the header's denominator field holds: 0.5 gives
    // 2147483648 and -1.25 gives -5368709120.
    for (auto* expected : {"coef_data_type=1", "coef_log2_denom=32", "poly_coef=2147483648 -5368709120"}) {
        SCOPED_TRACE(expected);
        EXPECT_NE(std::ranges::find(lines, expected), lines.end());
    }

    Rpu lowest; // ipart -2^31 at d = 32 is exactly -2^63
    lowest.denominator = 32;
    lowest.firstWhole = -(std::int64_t(1) << 31);
    lines = d.decode(lowest.bytes()).lines;
    EXPECT_NE(std::ranges::find(lines, "poly_coef=5 -9223372036854775808"), lines.end());
}

TEST(DolbyVisionRPUDecoder, RefusesCoefficientsBeyondSixtyFourBits) {
    Rpu hugeFloat;
    hugeFloat.coefType = 1;
    hugeFloat.floats = {1e30f, 0};
    Rpu notANumber = hugeFloat;
    notANumber.floats = {std::numeric_limits<float>::quiet_NaN(), 0};
    Rpu hugeFixed; // ipart 2^31 at d = 32 is 2^63, one past the largest value
    hugeFixed.denominator = 32;
    hugeFixed.firstWhole = std::int64_t(1) << 31;
    for (auto* rpu : {&hugeFloat, &notANumber, &hugeFixed}) EXPECT_EQ(decodeFailure(*rpu), "coefficient out of range");
}

TEST(DolbyVisionRPUDecoder, KeepsTheLowByteOfTheEnhancementDepthAndCapsPivots) {
    Rpu rpu;
    // The low byte of 0xFF02 is 2, which gives 10 bits. The base layer is set to 16 bits so that a
    // delta of 60000 fits its field.
    rpu.elMinus8 = 0xFF02;
    rpu.blMinus8 = 8;
    // The running sums are 60000, 65000 and then 66000, which is over the 16-bit limit and is held
    // at 65535, as is the last one.
    rpu.pivotDeltas = {60000, 5000, 1000, 7};
    DolbyVisionRPUDecoder d;
    auto lines = d.decode(rpu.bytes()).lines;
    for (auto* expected : {"el_bit_depth=10", "bl_bit_depth=16", "pivots=60000 65000 65535 65535"}) {
        SCOPED_TRACE(expected);
        EXPECT_NE(std::ranges::find(lines, expected), lines.end());
    }
}

TEST(DolbyVisionRPUDecoder, ReusesStoredMappingsFallingBackToIdZero) {
    DolbyVisionRPUDecoder d;
    Rpu broken; // its mapping is stored before its display management fails
    broken.signalDepth = 3;
    EXPECT_EQ(decodeFailure(d, broken.bytes()), "signal bit depth");
    Rpu reuse;
    reuse.usePrevious = true;
    reuse.previousID = 7;
    // No mapping is stored under 7 yet, so the decoder uses the one under 0, and the output shows
    // vdr_rpu_id=0 instead of the requested id.
    EXPECT_EQ(d.decode(reuse.bytes()).lines, frameLines(mappingLines("0", linearPiece)));

    Rpu seven;
    seven.mappingID = 7;
    seven.polyOrderMinus1 = 1;
    d.decode(seven.bytes());
    Lines quadratic = {"[SECTION]", "mapping_idc=0", "mapping_idc_name=polynomial", "poly_order=2",
                       "poly_coef=5 8388608 0", "[/SECTION]"};
    EXPECT_EQ(d.decode(reuse.bytes()).lines, frameLines(mappingLines("7", quadratic)));
    // Only ids 0 and 7 are stored; the frames that reused a mapping added no entry.
    EXPECT_EQ(d.mappings.size(), 2u);
}

TEST(DolbyVisionRPUDecoder, SortsExtensionBlocksAndReadsASecondSetOnlyWhenRoomRemains) {
    Rpu reversed;
    std::ranges::reverse(reversed.extensions);
    DolbyVisionRPUDecoder a, b;
    EXPECT_EQ(a.decode(Rpu{}.bytes()).extensions, b.decode(reversed.bytes()).extensions);

    // After the first set: a second set of one block (28 bits from a position of 7 past a byte,
    // 27 bits from a byte boundary), then zeros up to the terminator byte.
    auto secondSet = [](int zeros) {
        return [zeros](BitWriter& w) {
            w.ue(1);
            w.align();
            w.ue(1);
            w.u(9, 8);
            w.u(0xAB, 8);
            w.u(0, zeros);
        };
    };
    Rpu room; // the first set ends 7 bits past a byte: 41 bits + the terminator leave 49
    // Seven payload bytes are chosen for their length code: 7 is written as 0001000, seven bits,
    // which leaves the end of the set 7 bits past a byte.
    room.extensions = {{1, std::vector<std::uint8_t>(7, 0x11)}};
    // With 13 zeros the two RPUs fall on either side of the limit: 49 bits left is enough for a
    // second set to be read, and 48 is not.
    room.afterExtensions = secondSet(13);
    Rpu noRoom; // the first set ends on a byte: 40 bits + the terminator leave 48
    noRoom.extensions = {};
    noRoom.afterExtensions = secondSet(13);
    DolbyVisionRPUDecoder c, e;
    EXPECT_EQ(c.decode(room.bytes()).extensions, (Lines{"ext_block=1:1:11111111111111", "ext_block=2:9:ab"}));
    EXPECT_EQ(e.decode(noRoom.bytes()).extensions, Lines{});
}

TEST(DolbyVisionRPUDecoder, HashesLinesJoinedByLineFeeds) {
    EXPECT_EQ(DolbyVisionRPUDecoder::Frame::hash({}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DolbyVisionRPUDecoder::Frame::hash({"a", "b"}),
              "7e18f737311b2dc3b2f269dd78396b0351f14fb66efa879f768cb23181883c78");
    // Each byte gives two lower-case digits, so the leading zero of 0x0f is kept.
    EXPECT_EQ(DolbyVisionRPUDecoder::hex(std::vector<std::uint8_t>{0x0f, 0xa0}), "0fa0");
    EXPECT_EQ(DolbyVisionRPUDecoder::hex({}), "");
}

} // namespace
} // namespace shrinkwell
