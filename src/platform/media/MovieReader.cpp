/*
 * Copies a movie's metadata and per-stream facts into values of its own, so a reader stays usable
 * after its input is closed. MovieReader::open gets the input from openInput, walks the streams
 * once and lets the input go on return. The small helpers turn libav's failed allocations and
 * negative codes into MediaError.
 */
#include "platform/media/MovieReader.h"

#include "platform/media/MediaInput.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cstring>
#include <mutex>

namespace shrinkwell::media {

namespace {

std::shared_ptr<const AVCodecParameters> copyParameters(const AVCodecParameters* from) {
    // The deleter is attached before the copy, so a throw from checked still frees the parameters.
    std::shared_ptr<AVCodecParameters> copy(avcodec_parameters_alloc(), ParametersFree{});
    if (!copy) throw MediaError(errorText(AVERROR(ENOMEM)));
    checked(avcodec_parameters_copy(copy.get(), from));
    return copy;
}

std::optional<std::array<std::int32_t, 9>> displayMatrix(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // Nine 32-bit values need 36 bytes; shorter side data counts as no matrix.
    if (!data || size < sizeof(std::int32_t) * 9) return std::nullopt;
    std::array<std::int32_t, 9> matrix{};
    std::memcpy(matrix.data(), data, sizeof(std::int32_t) * 9);
    return matrix;
}

} // namespace

FramePtr newFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw MediaError(errorText(AVERROR(ENOMEM)));
    return frame;
}

PacketPtr newPacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw MediaError(errorText(AVERROR(ENOMEM)));
    return packet;
}

int checked(int rc) {
    if (rc < 0) throw MediaError(errorText(rc));
    return rc;
}

void keepLibavQuiet() {
    // The log level is process-wide; later calls, from whichever thread, leave it alone.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

MetadataItems metadataItems(const AVDictionary* dictionary) {
    MetadataItems items;
    // Null starts the walk; each entry found is passed back to reach the one after it.
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) items.emplace_back(entry->key, entry->value);
    return items;
}

MovieReader MovieReader::open(const std::filesystem::path& file) {
    InputPtr input = openInput(file);
    MovieReader reader;
    reader.metadata_ = metadataItems(input->metadata);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* s = input->streams[i];
        ReaderTrack track;
        track.stream = static_cast<int>(i);
        track.trackID = s->id;
        track.type = s->codecpar->codec_type;
        track.codecTag = s->codecpar->codec_tag;
        track.timeBase = s->time_base;
        // A rate of 0/0 is skipped and the field stays 0; 30000/1001 gives about 29.97.
        if (track.type == AVMEDIA_TYPE_VIDEO && s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0)
            track.nominalFrameRate = av_q2d(s->avg_frame_rate);
        track.attachedPicture = (s->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        track.metadata = metadataItems(s->metadata);
        track.displayMatrix = displayMatrix(s);
        // The stream's own parameters are freed with the input, so the track needs a copy.
        track.parameters = copyParameters(s->codecpar);
        reader.tracks_.push_back(std::move(track));
    }
    return reader;
}

} // namespace shrinkwell::media
