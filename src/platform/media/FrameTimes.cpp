#include "platform/media/FrameTimes.h"

#include "platform/media/Libav.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaInput.h"

#include <cmath>

namespace shrinkwell::media {

std::optional<double> firstFrameAtOrAfter(const std::filesystem::path& file, double seconds) {
    InputPtr format = openInput(file);
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return std::nullopt;
    const AVStream* stream = format->streams[index];
    const double base = av_q2d(stream->time_base);
    const double origin = format->start_time != AV_NOPTS_VALUE ? static_cast<double>(format->start_time) / AV_TIME_BASE : 0;
    const double wanted = seconds - 0.0005;

    // Seek to the key frame before the time, then read until well past it: packets come in decode
    // order, so the first frame shown there may be read after later ones.
    const auto seekTo = static_cast<int64_t>(std::floor((origin + std::max(0.0, seconds - 1)) / base));
    av_seek_frame(format.get(), index, seekTo, AVSEEK_FLAG_BACKWARD);
    PacketPtr packet(av_packet_alloc());
    std::optional<double> best;
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const bool ours = packet->stream_index == index && pts != AV_NOPTS_VALUE;
        av_packet_unref(packet.get());
        if (!ours) continue;
        const double t = static_cast<double>(pts) * base - origin;
        if (t >= wanted && (!best || t < *best)) best = t;
        if (best && t > *best + 2) break;
    }
    return best;
}

} // namespace shrinkwell::media
