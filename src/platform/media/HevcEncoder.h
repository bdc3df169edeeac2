#pragma once
// HEVC encoding in-process: VAAPI's hardware encoder (hevc_vaapi) on a working render node, or
// libx265 where there is none. Takes NV12/P010 frames in video range, as the frame feed makes them.
#include "platform/media/Libav.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace shrinkwell::media {

enum class HevcBackend { vaapi, x265 };

struct HevcBitRate {
    std::int64_t bitsPerSecond = 0;
};
// 0 (smallest) to 1 (best), mapped onto VAAPI's QP or x265's CRF by the fixed maps below.
struct HevcQuality {
    double value = 0;
};

// How the samples are to be read: unspecified tags are left out of the stream, so an untagged
// source gives an untagged copy. The frames are always in video range, and every copy says so.
struct ColourDescription {
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;

    static ColourDescription of(const AVFrame& frame) { return {frame.color_primaries, frame.color_trc, frame.colorspace}; }
    bool operator==(const ColourDescription&) const = default;
};

struct HevcSettings {
    int width = 0, height = 0;
    bool tenBit = false; // Main10 from P010 frames, else Main from NV12
    ColourDescription colour;
    std::variant<HevcBitRate, HevcQuality> rate;
    AVRational timeBase{1, 600}; // of the frames' time stamps
    AVRational frameRate{0, 1};  // nominal; 0/1 when unknown
    // HDR static metadata in x265's notation; empty when there is none to write.
    std::string masterDisplay, maxCLL;
    std::string x265Preset = "medium";
};

// The x265 parameter that keeps its option text (a user-data message of a couple of kilobytes)
// out of the parameter sets that every copy's sample entry holds; every x265 encode is given it.
inline constexpr const char* x265WithoutInfo = "info=0";

// The quality scale's fixed, monotone maps: higher quality, lower QP and CRF. The search runs over
// the quality, so both encoders must agree on its direction and stay stable between releases.
double x265CRF(double quality);
int vaapiQP(double quality);

class HevcEncoder {
public:
    // Throws MediaError when the encoder does not take the settings, or the device cannot be used.
    static std::unique_ptr<HevcEncoder> open(const HevcSettings& settings, HevcBackend backend,
                                             const std::string& renderNode = {});
    ~HevcEncoder();

    // Queues one frame; null ends the stream. Frames must have the settings' size and layout.
    void send(const AVFrame* frame);
    // The next encoded packet (time stamps in the settings' time base), or null when none is ready.
    PacketPtr receive();
    HevcBackend backend() const { return backend_; }
    const AVCodecContext* context() const { return context_.get(); }

private:
    HevcEncoder() = default;
    FramePtr prepare(const AVFrame& frame);

    HevcBackend backend_ = HevcBackend::x265;
    CodecPtr context_;
    BufferPtr device_, frames_;
    ScalePtr repack_;
    bool ended_ = false;
};

} // namespace shrinkwell::media
