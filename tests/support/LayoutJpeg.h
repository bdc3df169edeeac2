#pragma once
// A JPEG written by libjpeg in a chosen layout (Y'CbCr with its chroma at each subsampling, grey,
// CMYK), from an RGB picture made in memory: photos of every kind a camera or an editor writes.
#include "platform/image/Bitmap.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include <jpeglib.h>

namespace shrinkwell::test {

enum class JpegLayout { ycc420, ycc422, ycc444, grey, cmyk };

// Quality 95. Grey keeps the mean of the three channels; CMYK is the plain complement of RGB with no
// black, stored inverted as image editors store it (readers turn it back through a profile of their
// own). False when the file cannot be written.
inline bool writeLayoutJpeg(const std::filesystem::path& path, const Bitmap& rgb, JpegLayout layout) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || rgb.channels != 3 || rgb.bitsPerComponent != 8) {
        if (file) std::fclose(file);
        return false;
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(rgb.width);
    info.image_height = JDIMENSION(rgb.height);
    info.input_components = layout == JpegLayout::grey ? 1 : layout == JpegLayout::cmyk ? 4 : 3;
    info.in_color_space = layout == JpegLayout::grey ? JCS_GRAYSCALE : layout == JpegLayout::cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    // libjpeg's default for colour is 4:2:0: Y' sampled twice as often as Cb and Cr both ways.
    if (layout == JpegLayout::ycc422) info.comp_info[0].v_samp_factor = 1;
    if (layout == JpegLayout::ycc444) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(rgb.width) * std::size_t(info.input_components));
    for (int y = 0; y < rgb.height; ++y) {
        const std::uint8_t* in = &rgb.pixels[std::size_t(y) * rgb.rowBytes()];
        for (int x = 0; x < rgb.width; ++x) {
            const std::uint8_t* p = in + 3 * x;
            JSAMPLE* out = &row[std::size_t(x) * std::size_t(info.input_components)];
            if (layout == JpegLayout::grey) {
                out[0] = JSAMPLE((p[0] + p[1] + p[2]) / 3);
            } else if (layout == JpegLayout::cmyk) {
                for (int c = 0; c < 3; ++c) out[c] = p[c]; // 255 - (255 - p[c])
                out[3] = 255;
            } else {
                for (int c = 0; c < 3; ++c) out[c] = p[c];
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

} // namespace shrinkwell::test
