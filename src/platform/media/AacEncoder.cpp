/*
 * Turns decoded audio frames of varying length into AAC packets. send converts each frame to the
 * encoder's sample format and adds it to a FIFO; encodeWhole cuts that into frames of the
 * encoder's size, and drain moves finished packets to a queue that receive empties. Time stamps
 * come from the first frame and then from counting samples. Ending the stream with a null frame is
 * needed to get the last samples out.
 */
#include "platform/media/AacEncoder.h"

#include "platform/media/MediaAsset.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

namespace shrinkwell::media {

AacEncoder::AacEncoder(int sampleRate, const AVChannelLayout& layout) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw MediaError(errorText(AVERROR_ENCODER_NOT_FOUND));
    context_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = context_.get();
    if (!c) throw MediaError(errorText(AVERROR(ENOMEM)));
    c->sample_rate = sampleRate;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    checked(av_channel_layout_copy(&c->ch_layout, &layout));
    if (c->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&c->ch_layout, c->ch_layout.nb_channels);
    // The rate is for the whole stream: stereo gets 256,000 bit/s.
    c->bit_rate = 128000LL * c->ch_layout.nb_channels;
    c->time_base = {1, sampleRate};
    // Puts the codec configuration in the context's extradata instead of the packets, where
    // containers such as MP4 expect it.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    checked(avcodec_open2(c, codec, nullptr));
    // The encoder sets frame_size when it opens, so this must follow avcodec_open2. As the last
    // raw allocation it also needs no cleanup if an earlier step throws, when the destructor would
    // not run.
    fifo_ = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, c->frame_size);
    if (!fifo_) throw MediaError(errorText(AVERROR(ENOMEM)));
}

AacEncoder::~AacEncoder() {
    swr_free(&resample_);
    if (fifo_) av_audio_fifo_free(fifo_);
}

void AacEncoder::send(const AVFrame* frame) {
    if (ended_) return;
    AVCodecContext* c = context_.get();
    if (!frame) {
        // The remainder must go in before the null frame, after which the encoder accepts no more
        // samples.
        encodeWhole(Remainder::encode);
        ended_ = true;
        checked(avcodec_send_frame(c, nullptr));
        drain();
        return;
    }
    // Only the first frame sets the clock: a pts of 500 in milliseconds becomes 24000 at 48 kHz.
    // Gaps between later frames are not carried over.
    if (nextPts_ == AV_NOPTS_VALUE)
        nextPts_ = frame->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(frame->pts, frame->time_base, c->time_base);
    // Set up once from the first frame, so later frames must share its format, rate and layout.
    if (!resample_) {
        // libswresample 4.7 takes the layouts without const although it only reads them.
        auto* layout = const_cast<AVChannelLayout*>(&frame->ch_layout);
        checked(swr_alloc_set_opts2(&resample_, &c->ch_layout, c->sample_fmt, c->sample_rate, layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr));
        checked(swr_init(resample_));
    }
    FramePtr converted = newFrame();
    converted->format = c->sample_fmt;
    converted->sample_rate = c->sample_rate;
    checked(av_channel_layout_copy(&converted->ch_layout, &c->ch_layout));
    // This is an upper bound for the buffer; the count swr_convert returns is what goes into the
    // FIFO.
    converted->nb_samples = swr_get_out_samples(resample_, frame->nb_samples);
    checked(av_frame_get_buffer(converted.get(), 0));
    int samples = checked(swr_convert(resample_, converted->extended_data, converted->nb_samples,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples));
    checked(av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted->extended_data), samples));
    encodeWhole(Remainder::keep);
}

void AacEncoder::encodeWhole(Remainder remainder) {
    AVCodecContext* c = context_.get();
    // With a frame size of 1024, 2500 queued samples give two frames, and 452 wait for more input
    // or the end.
    while (av_audio_fifo_size(fifo_) >= c->frame_size || (remainder == Remainder::encode && av_audio_fifo_size(fifo_) > 0)) {
        FramePtr chunk = newFrame();
        chunk->nb_samples = std::min(av_audio_fifo_size(fifo_), c->frame_size);
        chunk->format = c->sample_fmt;
        chunk->sample_rate = c->sample_rate;
        checked(av_channel_layout_copy(&chunk->ch_layout, &c->ch_layout));
        checked(av_frame_get_buffer(chunk.get(), 0));
        checked(av_audio_fifo_read(fifo_, reinterpret_cast<void**>(chunk->extended_data), chunk->nb_samples));
        chunk->pts = nextPts_;
        nextPts_ += chunk->nb_samples;
        checked(avcodec_send_frame(c, chunk.get()));
        drain();
    }
}

void AacEncoder::drain() {
    for (;;) {
        PacketPtr packet = newPacket();
        int rc = avcodec_receive_packet(context_.get(), packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
        checked(rc);
        pending_.push_back(std::move(packet));
    }
}

// After send(nullptr) every packet is already queued, so null then means the stream is finished.
PacketPtr AacEncoder::receive() {
    if (pending_.empty()) return nullptr;
    PacketPtr packet = std::move(pending_.front());
    pending_.pop_front();
    return packet;
}

} // namespace shrinkwell::media
