#include "platform/media/MovieWriter.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstring>

namespace shrinkwell::media {

namespace {
// Keys items are named in reverse-DNS style ("com.apple.quicktime.make"); plain names are the
// muxer's own (creation_time, encoder).
bool hasKeysItems(const AVDictionary* metadata) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        if (std::strchr(entry->key, '.')) return true;
    return false;
}
} // namespace

MovieWriter::MovieWriter(const std::filesystem::path& file) : file_(file) {
    checked(avformat_alloc_output_context2(&context_, nullptr, "mov", file.c_str()));
}

MovieWriter::~MovieWriter() { cancel(); }

bool MovieWriter::canHold(const AVCodecParameters& parameters) {
    static const AVOutputFormat* mov = av_guess_format("mov", nullptr, nullptr);
    if (parameters.codec_id == AV_CODEC_ID_NONE) return false;
    return avformat_query_codec(mov, parameters.codec_id, FF_COMPLIANCE_NORMAL) == 1;
}

int MovieWriter::addTrack(const WriterTrack& track) {
    AVStream* stream = avformat_new_stream(context_, nullptr);
    if (!stream) throw MediaError(errorText(AVERROR(ENOMEM)));
    checked(avcodec_parameters_copy(stream->codecpar, track.parameters));
    // The muxer picks the sample entry's tag for the codec itself; a foreign tag could be refused.
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || stream->codecpar->codec_id != AV_CODEC_ID_HEVC)
        stream->codecpar->codec_tag = 0;
    else
        stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    stream->time_base = track.timeBase;
    for (const auto& [key, value] : track.metadata) av_dict_set(&stream->metadata, key.c_str(), value.c_str(), 0);
    if (track.displayMatrix) {
        auto* data = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(std::int32_t) * 9);
        if (!data) throw MediaError(errorText(AVERROR(ENOMEM)));
        std::memcpy(data, track.displayMatrix->data(), sizeof(std::int32_t) * 9);
    }
    timeBases_.push_back(track.timeBase);
    return stream->index;
}

void MovieWriter::setMetadata(const MetadataItems& items) {
    for (const auto& [key, value] : items) av_dict_set(&context_->metadata, key.c_str(), value.c_str(), 0);
}

void MovieWriter::setVideoTimeScale(int ticksPerSecond) { videoTimeScale_ = ticksPerSecond; }

void MovieWriter::start() {
    checked(avio_open(&context_->pb, file_.c_str(), AVIO_FLAG_WRITE));
    AVDictionary* options = nullptr;
    // Apple's keys ("com.apple.quicktime.*") stay keys, as the original stores them; a movie given
    // none gets no Keys list, so one written later is its only one.
    if (hasKeysItems(context_->metadata)) av_dict_set(&options, "movflags", "use_metadata_tags", 0);
    if (videoTimeScale_ > 0) av_dict_set_int(&options, "video_track_timescale", videoTimeScale_, 0);
    int rc = avformat_write_header(context_, &options);
    av_dict_free(&options);
    checked(rc);
    // The header took the creation time for the movie header; as Keys items it and the muxer's own
    // "encoder" would be items no phone writes, which readers take for the capture date.
    av_dict_set(&context_->metadata, "creation_time", nullptr, 0);
    av_dict_set(&context_->metadata, "encoder", nullptr, 0);
    started_ = true;
}

void MovieWriter::write(int track, AVPacket& packet) {
    packet.stream_index = track;
    av_packet_rescale_ts(&packet, timeBases_.at(static_cast<size_t>(track)), context_->streams[track]->time_base);
    checked(av_interleaved_write_frame(context_, &packet));
}

void MovieWriter::finish() {
    checked(av_write_trailer(context_));
    closed_ = true;
    checked(avio_closep(&context_->pb));
}

void MovieWriter::cancel() noexcept {
    if (!context_) return;
    if (context_->pb) avio_closep(&context_->pb);
    closed_ = true;
    avformat_free_context(context_);
    context_ = nullptr;
}

} // namespace shrinkwell::media
