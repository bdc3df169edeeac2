#include "platform/image/JpegReader.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace fs = std::filesystem;

namespace shrinkwell::JpegReader {

namespace {

// A progressive JPEG may be cut into any number of scans, and each makes the decoder go over the whole
// picture again: a small file could keep it busy for hours. Cameras write about ten.
constexpr int maxScans = 500;

// libjpeg's state for one file. libjpeg reports errors through a callback that must not return, so an
// error jumps back to the setjmp in `decode`; every member is plain data for that reason.
struct Decoder {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    std::FILE* file = nullptr;
};

[[noreturn]] void jumpBack(Decoder& decoder) { std::longjmp(decoder.jump, 1); }

[[noreturn]] void onError(j_common_ptr info) {
    auto& decoder = *static_cast<Decoder*>(info->client_data);
    info->err->format_message(info, decoder.message);
    jumpBack(decoder);
}

// Warnings (a few stray bytes, a file cut short) are decoded through, as libvips does for every other
// reading of the same photo.
void onMessage(j_common_ptr, int) {}

void limitScans(j_common_ptr info) {
    auto& decoder = *static_cast<Decoder*>(info->client_data);
    if (decoder.info.input_scan_number <= maxScans) return;
    std::snprintf(decoder.message, sizeof decoder.message, "it is cut into more than %d scans", maxScans);
    jumpBack(decoder);
}

// Runs `steps` on libjpeg's state once the header of `path` is read. False, with libjpeg's reason in
// `why`, when libjpeg gives up: it then leaves `steps` by a jump, so `steps` keeps no object with a
// destructor of its own alive while it calls libjpeg (objects of the caller's are safe).
template <typename Steps>
bool decode(const fs::path& path, std::string& why, Steps&& steps) {
    Decoder decoder;
    decoder.file = std::fopen(path.c_str(), "rbe");
    if (!decoder.file) {
        why = std::strerror(errno);
        return false;
    }
    decoder.info.err = jpeg_std_error(&decoder.errors);
    decoder.errors.error_exit = onError;
    decoder.errors.emit_message = onMessage;
    decoder.progress.progress_monitor = limitScans;
    volatile bool done = false;
    if (setjmp(decoder.jump) == 0) {
        jpeg_create_decompress(&decoder.info);
        decoder.info.client_data = &decoder;
        decoder.info.progress = &decoder.progress;
        jpeg_stdio_src(&decoder.info, decoder.file);
        jpeg_read_header(&decoder.info, TRUE);
        try {
            done = steps(decoder.info);
        } catch (...) {
            jpeg_destroy_decompress(&decoder.info);
            std::fclose(decoder.file);
            throw;
        }
    } else {
        why = decoder.message;
    }
    jpeg_destroy_decompress(&decoder.info);
    std::fclose(decoder.file);
    return done;
}

// 8-bit Y'CbCr with Cb and Cr at half the width and height of Y'.
bool isPlanar420(const jpeg_decompress_struct& info) {
    if (info.jpeg_color_space != JCS_YCbCr || info.num_components != 3 || info.data_precision != 8) return false;
    const jpeg_component_info* c = info.comp_info;
    return c[0].h_samp_factor == 2 && c[0].v_samp_factor == 2 && c[1].h_samp_factor == 1 &&
           c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
}

} // namespace

std::optional<std::pair<int, int>> planarSize(const fs::path& path) {
    std::optional<std::pair<int, int>> size;
    std::string why;
    decode(path, why, [&](jpeg_decompress_struct& info) {
        if (isPlanar420(info)) size.emplace(int(info.image_width), int(info.image_height));
        return true;
    });
    return size;
}

void readPlanes(const fs::path& path, const YCbCrPlanes& planes) {
    std::string why = "it is no longer a Y'CbCr 4:2:0 picture of the same size";
    const bool read = decode(path, why, [&](jpeg_decompress_struct& info) {
        if (!isPlanar420(info) || int(info.image_width) != planes.width || int(info.image_height) != planes.height)
            return false;
        info.raw_data_out = TRUE;
        jpeg_start_decompress(&info);
        // libjpeg hands over whole rows of blocks, wider and taller than the picture at its right and
        // bottom edges: they go through a small buffer of its own, and what lies inside the picture on.
        JSAMPARRAY rows[3];
        int rowsPerCall = 0;
        for (int c = 0; c < 3; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            const int height = component.v_samp_factor * DCTSIZE;
            rows[c] = info.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             component.width_in_blocks * DCTSIZE, JDIMENSION(height));
            rowsPerCall = std::max(rowsPerCall, height);
        }
        const int widths[3] = {planes.width, (planes.width + 1) / 2, (planes.width + 1) / 2};
        const int heights[3] = {planes.height, (planes.height + 1) / 2, (planes.height + 1) / 2};
        while (info.output_scanline < info.output_height) {
            const int top = int(info.output_scanline);
            if (jpeg_read_raw_data(&info, rows, JDIMENSION(rowsPerCall)) == 0) return false;
            for (int c = 0; c < 3; ++c) {
                const int first = c == 0 ? top : top / 2;
                const int count = std::min(info.comp_info[c].v_samp_factor * DCTSIZE, heights[c] - first);
                for (int y = 0; y < count; ++y)
                    std::memcpy(planes.data[std::size_t(c)] + std::size_t(first + y) * planes.strides[std::size_t(c)],
                                rows[c][y], std::size_t(widths[c]));
            }
        }
        jpeg_finish_decompress(&info);
        return true;
    });
    if (!read) throw ReadError("libjpeg could not read the picture: " + why + ".");
}

std::optional<Bitmap> reduced(const fs::path& path, int longSide) {
    Bitmap out;
    std::string why;
    const bool read = decode(path, why, [&](jpeg_decompress_struct& info) {
        if (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_GRAYSCALE &&
            info.jpeg_color_space != JCS_RGB)
            return false;
        const unsigned side = std::max(info.image_width, info.image_height);
        unsigned fraction = 8;
        while (fraction > 1 && (side + fraction - 1) / fraction < unsigned(std::max(longSide, 1))) fraction /= 2;
        info.scale_num = 1;
        info.scale_denom = fraction;
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        out.width = int(info.output_width);
        out.height = int(info.output_height);
        out.channels = 3;
        out.pixels.resize(out.rowBytes() * std::size_t(out.height));
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &out.pixels[std::size_t(info.output_scanline) * out.rowBytes()];
            if (jpeg_read_scanlines(&info, &row, 1) == 0) return false;
        }
        jpeg_finish_decompress(&info);
        return true;
    });
    if (!read) return std::nullopt;
    return out;
}

} // namespace shrinkwell::JpegReader
