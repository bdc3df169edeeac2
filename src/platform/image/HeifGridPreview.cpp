/*
 * Decodes the HEVC tiles of a still HEIF picture with libavcodec and shrinks them into a small RGB
 * bitmap as they arrive, so a grid's full-size mosaic is never held in memory. The item structure
 * is checked first, and anything that cannot be shown faithfully yields nothing. The tiles then
 * pass in stored order through one decoder, and each frame's place follows from how many came
 * before it. Samples gather in per-pixel sums, which become averages and then RGB only after the
 * last tile.
 */
#include "platform/image/HeifGridPreview.h"

#include "runtime/Cancellation.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace shrinkwell::HeifGridPreview {

namespace {

// The libav functions take the address of a pointer and null it; here that is the by-value
// parameter, so the unique_ptr's own copy is untouched.
struct CodecFree {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};

// Both makers guarantee at least one row and column and sides of 1 to 65535, so later code can
// divide by columns and index the first tile.
struct Grid {
    int rows = 0, columns = 0;
    int width = 0, height = 0; // the output picture; the tiles' mosaic may be larger
};

// Reads version, flags, rows minus one, columns minus one, then big-endian width and height,
// 32-bit when flag bit 0 is set. Bytes 00 00 01 02 04 00 03 00 give 2 rows, 3 columns and
// 1024x768.
std::optional<Grid> gridOf(const Bytes& data) {
    if (data.size() < 8 || data[0] != 0) return std::nullopt;
    const bool wide = (data[1] & 1) != 0;
    if (data.size() < std::size_t(wide ? 12 : 8)) return std::nullopt;
    auto number = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | data[at + std::size_t(i)];
        return v;
    };
    const int size = wide ? 4 : 2;
    const std::uint32_t width = number(4, size), height = number(4 + std::size_t(size), size);
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return std::nullopt;
    return Grid{data[2] + 1, data[3] + 1, int(width), int(height)};
}

// How the tiles' samples become RGB: the matrix's red and blue weights and the range.
struct Signal {
    double kr = 0.299, kb = 0.114;
    bool fullRange = true;
};

// The nclx colour box of an item, when it has one: its matrix and range win over the stream's.
std::optional<Signal> nclxOf(const HeifFile& file, std::uint32_t id) {
    // Offsets count from the box header: the colour type is at 8, the matrix at 16 and the range
    // flag in the top bit of byte 18. Other matrices keep the default weights.
    for (const HeifProperty* p : file.propertiesOf(id)) {
        if (p->type != "colr" || p->box.size() < 19 || std::memcmp(&p->box[8], "nclx", 4) != 0) continue;
        const int matrix = (p->box[16] << 8) | p->box[17];
        Signal s;
        s.fullRange = (p->box[18] & 0x80) != 0;
        if (matrix == 1) s = {0.2126, 0.0722, s.fullRange};
        else if (matrix == 9 || matrix == 10) s = {0.2627, 0.0593, s.fullRange};
        return s;
    }
    return std::nullopt;
}

Signal signalOf(const AVFrame& frame) {
    Signal s;
    if (frame.colorspace == AVCOL_SPC_BT709) s = {0.2126, 0.0722, true};
    else if (frame.colorspace == AVCOL_SPC_BT2020_NCL || frame.colorspace == AVCOL_SPC_BT2020_CL) s = {0.2627, 0.0593, true};
    // An unspecified range counts as full; only an explicit MPEG range is treated as limited.
    s.fullRange = frame.color_range != AVCOL_RANGE_MPEG;
    return s;
}

// Sums of the samples that fall in each output pixel, luma and chroma apart.
class Reduction {
public:
    // Sizes round up so a partial last block keeps its own pixel: width 4032 at factor 5 gives
    // 807, the last one covering 2 columns.
    Reduction(const Grid& grid, int factor)
        : grid_(grid), factor_(factor), width_((grid.width + factor - 1) / factor),
          height_((grid.height + factor - 1) / factor), sums_(std::size_t(width_) * std::size_t(height_) * 5) {}

    // Adds one decoded tile whose top-left corner sits at (left, top) of the picture. False for a
    // layout this reduction does not read.
    bool add(const AVFrame& tile, int left, int top) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(tile.format));
        if (!desc || desc->nb_components != 3 || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) || (desc->flags & AV_PIX_FMT_FLAG_BE) ||
            desc->log2_chroma_w != 1 || desc->log2_chroma_h != 1 || desc->comp[0].depth > 16)
            return false;
        // All tiles must share one bit depth, because the sums are scaled back by a single depth
        // at the end.
        if (depth_ != 0 && depth_ != desc->comp[0].depth) return false;
        depth_ = desc->comp[0].depth;
        if (!signal_) signal_ = signalOf(tile);
        const bool deep = depth_ > 8;
        auto sample = [deep](const AVFrame& f, int plane, int x, int y) -> std::uint32_t {
            // linesize counts bytes, so the row is found on the byte pointer before deep samples
            // are read as 16-bit values.
            const std::uint8_t* row = f.data[plane] + std::ptrdiff_t(y) * f.linesize[plane];
            return deep ? reinterpret_cast<const std::uint16_t*>(row)[x] : row[x];
        };
        // Cuts off what the mosaic has beyond the picture: a 512-wide tile at left 3584 of a
        // 4032-wide picture adds 448 columns. A tile wholly outside gives a negative count and
        // adds nothing.
        const int rows = std::min(tile.height, grid_.height - top), columns = std::min(tile.width, grid_.width - left);
        std::vector<int> column(std::size_t(std::max(columns, 0)));
        for (int x = 0; x < columns; ++x) column[std::size_t(x)] = (left + x) / factor_;
        for (int y = 0; y < rows; ++y) {
            std::uint64_t* line = &sums_[std::size_t((top + y) / factor_) * std::size_t(width_) * 5];
            for (int x = 0; x < columns; ++x) {
                std::uint64_t* cell = line + std::size_t(column[std::size_t(x)]) * 5;
                cell[0] += sample(tile, 0, x, y);
                cell[1] += 1;
                // Each chroma sample stands for the 2x2 luma block at its even corner.
                if ((x | y) % 2 == 0) {
                    cell[2] += sample(tile, 1, x / 2, y / 2);
                    cell[3] += sample(tile, 2, x / 2, y / 2);
                    cell[4] += 1;
                }
            }
        }
        return true;
    }

    Bitmap picture() const {
        Bitmap out;
        out.width = width_;
        out.height = height_;
        out.channels = 3;
        out.pixels.resize(out.rowBytes() * std::size_t(height_));
        const Signal s = signal_.value_or(Signal{});
        // Brings deeper samples to the 8-bit scale: at 10 bits it is 4, so neutral chroma 512
        // becomes 128, then 0. Needs a successful add first, since depth_ starts at 0.
        const double scale = double(1u << (depth_ - 8));
        const double kg = 1 - s.kr - s.kb;
        for (std::size_t i = 0; i < std::size_t(width_) * std::size_t(height_); ++i) {
            const std::uint64_t* cell = &sums_[i * 5];
            if (cell[1] == 0 || cell[4] == 0) continue;
            double y = double(cell[0]) / double(cell[1]) / scale;
            double cb = double(cell[2]) / double(cell[4]) / scale - 128;
            double cr = double(cell[3]) / double(cell[4]) / scale - 128;
            if (!s.fullRange) {
                // Stretches limited range to full: luma 16 becomes 0 and 235 becomes 255.
                y = (y - 16) * 255.0 / 219.0;
                cb *= 255.0 / 224.0;
                cr *= 255.0 / 224.0;
            }
            // Red and blue come straight from their colour differences; green is what remains of
            // luma, divided by its own weight.
            const double rgb[3] = {y + 2 * (1 - s.kr) * cr, y - (2 * s.kr * (1 - s.kr) * cr + 2 * s.kb * (1 - s.kb) * cb) / kg,
                                   y + 2 * (1 - s.kb) * cb};
            for (int c = 0; c < 3; ++c) out.pixels[i * 3 + std::size_t(c)] = std::uint8_t(std::clamp(std::lround(rgb[c]), 0L, 255L));
        }
        return out;
    }

    void setSignal(Signal s) { signal_ = s; }

private:
    Grid grid_;
    int factor_;
    int width_, height_;
    int depth_ = 0;
    // Whatever is set first wins: add takes the stream's signal only while this is empty, so
    // setSignal belongs before the first tile.
    std::optional<Signal> signal_;
    std::vector<std::uint64_t> sums_; // per output pixel: luma sum, luma count, Cb sum, Cr sum, chroma count
};

bool hasAlpha(const HeifFile& file) {
    for (std::uint32_t id : file.referencing("auxl", file.primaryId())) {
        const auto type = file.auxiliaryType(id);
        if (type && type->find("alpha") != std::string::npos) return true;
        if (type == "urn:mpeg:hevc:2015:auxid:1") return true;
    }
    return false;
}

// A plain HEVC picture, as many cameras write it, is read as a grid of one tile: itself.
std::optional<Grid> singleTile(const HeifFile& file, std::uint32_t id) {
    // The box holds an 8-byte header, 4 bytes of version and flags, then width at 12 and height at
    // 16. A value with its top bit set turns negative and fails the range check.
    const HeifProperty* extent = file.property(id, "ispe");
    if (!extent || extent->box.size() < 20) return std::nullopt;
    auto number = [&](std::size_t at) {
        return int((extent->box[at] << 24) | (extent->box[at + 1] << 16) | (extent->box[at + 2] << 8) | extent->box[at + 3]);
    };
    const int width = number(12), height = number(16);
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return std::nullopt;
    return Grid{1, 1, width, height};
}

} // namespace

// Returns nothing for pictures it does not handle, including cropped ones and those with alpha; a
// ParseError from reading item data passes through. Rotation and mirroring are not applied, so the
// result keeps the stored orientation.
std::optional<Bitmap> decode(const HeifFile& file, int minSide, std::stop_token token) {
    const HeifItem* primary = file.item(file.primaryId());
    if (!primary || (primary->type != "grid" && primary->type != "hvc1") || minSide < 1 ||
        file.property(primary->id, "clap") || hasAlpha(file))
        return std::nullopt;
    const bool single = primary->type == "hvc1";
    const auto grid = single ? singleTile(file, primary->id) : gridOf(file.data(primary->id));
    const auto tiles = single ? std::vector<std::uint32_t>{primary->id} : file.referencedBy("dimg", primary->id);
    // A matching count also proves there is at least one tile, which makes tiles[0] valid below.
    if (!grid || tiles.size() != std::size_t(grid->rows) * std::size_t(grid->columns)) return std::nullopt;
    const HeifProperty* configuration = file.property(tiles[0], "hvcC");
    if (!configuration || configuration->box.size() <= 8) return std::nullopt;
    // One decoder is set up once from the first tile's configuration, so each tile must carry an
    // identical one.
    for (std::uint32_t id : tiles) {
        const HeifItem* tile = file.item(id);
        const HeifProperty* own = file.property(id, "hvcC");
        if (!tile || tile->type != "hvc1" || !own || own->box != configuration->box || file.property(id, "clap")) return std::nullopt;
    }

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    if (!codec) return std::nullopt;
    std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, CodecFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, CodecFree> frame(av_frame_alloc());
    if (!decoder || !packet || !frame) return std::nullopt;
    const std::size_t extra = configuration->box.size() - 8;
    // The decoder wants zeroed padding after the extradata and frees it with the context, hence
    // the libav allocator. The box header is left out.
    decoder->extradata = static_cast<std::uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!decoder->extradata) return std::nullopt;
    std::memcpy(decoder->extradata, configuration->box.data() + 8, extra);
    decoder->extradata_size = int(extra);
    // One picture on a worker: more threads would only add their start-up.
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return std::nullopt;

    // minSide is measured against the longer side: 4032 with minSide 500 gives factor 8 and 504
    // pixels. The lower bound of 1 avoids dividing by zero.
    const int factor = std::max(1, std::max(grid->width, grid->height) / minSide);
    Reduction reduction(*grid, factor);
    // The primary item's colour box comes before the first tile's, and either comes before the
    // stream's own signalling.
    if (auto nclx = nclxOf(file, primary->id)) reduction.setSignal(*nclx);
    else if (auto tileNclx = nclxOf(file, tiles[0])) reduction.setSignal(*tileNclx);
    std::size_t received = 0;
    auto receive = [&]() -> bool {
        // Any nonzero result ends the loop, whether more input is needed or decoding failed; the
        // final count catches missing frames.
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            if (received >= tiles.size()) return false;
            // Tiles run row by row: with 3 columns, the fifth frame (received is 4) lands in row
            // 1, column 1.
            const int row = int(received / std::size_t(grid->columns)), column = int(received % std::size_t(grid->columns));
            // Every tile has the first one's size, which sets the mosaic's pitch.
            const bool added = reduction.add(*frame, column * frame->width, row * frame->height);
            av_frame_unref(frame.get());
            if (!added) return false;
            ++received;
        }
        return true;
    };
    for (std::uint32_t id : tiles) {
        checkCancelled(token);
        const Bytes data = file.data(id);
        if (data.empty() || av_new_packet(packet.get(), int(data.size())) < 0) return std::nullopt;
        std::memcpy(packet->data, data.data(), data.size());
        const int sent = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        // Frames are drained after each packet so the decoder has room for the next one.
        if (sent < 0 || !receive()) return std::nullopt;
    }
    // A null packet ends the stream and releases frames the decoder still holds back, so the count
    // is complete only after this last receive.
    avcodec_send_packet(decoder.get(), nullptr);
    if (!receive() || received != tiles.size()) return std::nullopt;
    return reduction.picture();
}

} // namespace shrinkwell::HeifGridPreview
