/*
 * Searches a folder for a usable render node by encoding one grey picture on each candidate until
 * one yields a packet with data. workingRenderNode() repeats the search on each call, while
 * cachedRenderNode() keeps the first answer for the life of the process, even when that answer is
 * none.
 */
#include "platform/media/VaapiProbe.h"

#include "platform/media/HevcEncoder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <vector>

namespace shrinkwell::media::VaapiProbe {

namespace {

bool encodesOneFrame(const std::string& node) {
    try {
        HevcSettings settings;
        settings.width = 256;
        settings.height = 256;
        settings.rate = HevcQuality{0.5};
        settings.timeBase = {1, 30};
        settings.frameRate = {30, 1};
        auto encoder = HevcEncoder::open(settings, HevcBackend::vaapi, node);
        FramePtr frame = newFrame();
        frame->format = AV_PIX_FMT_NV12;
        frame->width = settings.width;
        frame->height = settings.height;
        checked(av_frame_get_buffer(frame.get(), 0));
        checked(av_frame_make_writable(frame.get()));
        // NV12 has a full-height luma plane and a half-height plane of interleaved chroma: 256 and
        // 128 rows here.
        for (int plane = 0; plane < 2; ++plane)
            std::fill_n(frame->data[plane], frame->linesize[plane] * (plane ? settings.height / 2 : settings.height), 128);
        frame->pts = 0;
        encoder->send(frame.get());
        // In libavcodec's convention a null frame ends the input, so an encoder that holds
        // pictures back gives them up.
        encoder->send(nullptr);
        bool encoded = false;
        while (auto packet = encoder->receive()) encoded = encoded || packet->size > 0;
        return encoded;
    } catch (const std::exception&) {
        // Any failure only rules out this node; the search goes on with the next.
        return false;
    }
}

} // namespace

std::optional<std::string> workingRenderNode(const std::filesystem::path& folder) {
    std::vector<std::string> nodes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) nodes.push_back(entry.path().string());
    // Directory order is unspecified; sorting makes the choice repeatable.
    std::sort(nodes.begin(), nodes.end());
    for (const auto& node : nodes)
        if (encodesOneFrame(node)) return node;
    return std::nullopt;
}

const std::optional<std::string>& cachedRenderNode() {
    static const std::optional<std::string> node = workingRenderNode();
    return node;
}

} // namespace shrinkwell::media::VaapiProbe
