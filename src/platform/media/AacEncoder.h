#pragma once
// Encodes decoded linear PCM to AAC at 128 kbit/s per channel, at the source's sample rate.
#include "platform/media/Libav.h"

#include <deque>
#include <memory>

struct AVAudioFifo;
struct SwrContext;

namespace shrinkwell::media {

class AacEncoder {
public:
    // Throws MediaError when the encoder does not take the rate or the channel layout.
    AacEncoder(int sampleRate, const AVChannelLayout& layout);
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // Queues one decoded frame (time stamps in its `time_base`); null ends the stream.
    void send(const AVFrame* frame);
    // The next AAC packet (time base 1/sample rate), or null when none is ready.
    PacketPtr receive();
    const AVCodecContext* context() const { return context_.get(); }

private:
    // At the end of the stream the last, shorter frame is encoded too.
    enum class Remainder { keep, encode };
    void encodeWhole(Remainder remainder);
    void drain();

    CodecPtr context_;
    SwrContext* resample_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    std::int64_t nextPts_ = AV_NOPTS_VALUE;
    std::deque<PacketPtr> pending_;
    bool ended_ = false;
};

} // namespace shrinkwell::media
