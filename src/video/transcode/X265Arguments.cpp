// The x265 command line of a software encode and its parts.
#include "video/transcode/X265Arguments.h"

#include "platform/media/HevcEncoder.h"
#include "runtime/Text.h"
#include "video/transcode/TimedMetadataPlan.h"

#include <set>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

bool absentTag(const std::string& tag) { return tag.empty() || tag == "unknown" || tag == "unspecified"; }

// An HDR source never counts as BT.709, whatever the configuration's own test would say.
bool readsAsBT709(const ProbeResult& info) { return !info.isHDR() && TranscodeConfig::directExportReadsAsBT709(info); }

// "1/600" -> "1:600"; ffmpeg 5.1 spells "the demuxer's time base" as -1.
std::string encoderTimeBase(const std::string& videoTimeBase) {
    auto slash = videoTimeBase.find('/');
    // Both sides of the slash need at least one character; text such as "/600" or "1/" falls
    // through to "-1".
    if (slash != std::string::npos && slash > 0 && slash + 1 < videoTimeBase.size()) {
        auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
        std::string num = videoTimeBase.substr(0, slash), den = videoTimeBase.substr(slash + 1);
        // Fewer than ten digits keeps each number at 999999999 or below, which std::stol can hold
        // even where long has 32 bits, so it cannot throw. A zero on either side, as in "0/1",
        // also ends in "-1".
        if (digits(num) && digits(den) && num.size() < 10 && den.size() < 10 && std::stol(num) > 0 && std::stol(den) > 0)
            return std::to_string(std::stol(num)) + ":" + std::to_string(std::stol(den));
    }
    return "-1";
}

// Codecs a QuickTime movie can hold as they are.
bool quickTimeKeeps(const std::string& codec) {
    static const std::set<std::string> kept{"aac", "alac", "mp3", "ac3", "eac3"};
    return kept.count(codec) > 0;
}

} // namespace

FrameSize X265Arguments::targetSize(const ProbeResult& info) const {
    FrameSize display = info.displaySize();
    // Keeping the resolution, or a Cinematic video, wins over the chosen output format. The
    // probe's own target applies only when there is neither.
    if (config.keeps == VideoKind::cinematic || config.keepsResolution) return display;
    if (config.output) return config.output->targetSize(display.width, display.height);
    return info.targetSize();
}

FrameOrientation X265Arguments::orientation(const std::vector<MovieTrack>& sourceTracks) const {
    // Cinematic frames stay as stored whether or not the plan carries any timed metadata; for
    // other videos the plan decides.
    if (config.keeps == VideoKind::cinematic || !TimedMetadataPlan::make(sourceTracks).carried.empty())
        return FrameOrientation::asStored;
    return FrameOrientation::turnedUpright;
}

std::string X265Arguments::videoFilter(const ProbeResult& info, FrameOrientation orientation) const {
    FrameSize size = targetSize(info);
    // targetSize speaks of the picture as displayed, but frames kept as stored reach the filter
    // unturned. A target of 1080x1920 with a quarter turn therefore becomes scale=1920:1080;
    // without the swap the picture would be squeezed.
    if (orientation == FrameOrientation::asStored && isQuarterTurn(info.rotation)) std::swap(size.width, size.height);
    std::string scaler = config.output ? rawValue(config.output->scaler) : "lanczos";
    std::string filter = "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height) + ":flags=" + scaler;
    // A kept kind holds its frame rate, since its copy must have as many frames as the original.
    // Otherwise fps goes in front of scale, so dropped frames are never scaled:
    // "fps=30/1,scale=1920:1080:flags=lanczos".
    if (config.output && !config.keeps)
        if (auto rate = config.output->frameRateTarget(info.frameRate))
            filter = "fps=" + std::to_string(rate->numerator) + "/" + std::to_string(rate->denominator) + "," + filter;
    return filter;
}

bool X265Arguments::audioNeedsConversion(const ProbeResult& info) {
    std::string codec = asciiLowercased(info.audioCodec);
    // No audio and PCM both answer false here; audio() deals with PCM by itself. A codec such as
    // "opus" answers true.
    return !codec.empty() && codec.rfind("pcm", 0) != 0 && !quickTimeKeeps(codec);
}

std::vector<std::string> X265Arguments::audio(const ProbeResult& info) const {
    bool pcm = asciiLowercased(info.audioCodec).rfind("pcm", 0) == 0;
    // PCM is encoded to AAC even in copy mode, as is any codec outside the kept list.
    if (config.audioMode == AudioMode::copy && !pcm && !audioNeedsConversion(info)) return {"-c:a", "copy"};
    int kbps = pcm ? 256 : 192;
    // The configured bitrate counts only when AAC was chosen. A conversion forced in copy mode
    // takes 256 kbit/s for PCM and 192 for the rest.
    if (config.audioMode == AudioMode::aac && config.aacBitrateKbps) kbps = *config.aacBitrateKbps;
    return {"-c:a", "aac", "-b:a", std::to_string(kbps) + "k"};
}

std::vector<std::string> X265Arguments::colourTags(const ProbeResult& info) {
    bool bt709 = readsAsBT709(info);
    std::vector<std::string> args;
    for (auto [flag, tag] : {std::pair{"-color_primaries", &info.colorPrimaries}, std::pair{"-color_trc", &info.colorTransfer},
                             std::pair{"-colorspace", &info.colorSpace}}) {
        // Each tag is decided by itself: one that is present is passed on, and a missing one
        // becomes bt709 only if the source reads as BT.709. Otherwise its flag is left out.
        if (!absentTag(*tag)) args.insert(args.end(), {flag, *tag});
        else if (bt709) args.insert(args.end(), {flag, "bt709"});
    }
    return args;
}

std::vector<std::string> X265Arguments::command(const fs::path& source, const fs::path& output, const ProbeResult& info,
                                                const std::vector<MovieTrack>& sourceTracks,
                                                const HDR10Metadata& hdr10) const {
    const FrameOrientation frames = orientation(sourceTracks);
    const bool hdr = info.isHDR();
    std::optional<FrameRate> rateTarget = config.output ? config.output->frameRateTarget(info.frameRate) : std::nullopt;
    // This mirrors the condition under which videoFilter adds fps. Passthrough keeps the source's
    // frame timing, so the two must not be combined; change both places together.
    const bool passthrough = config.keeps || !config.output || !rateTarget;
    const std::string threadParams = threads(targetSize(info).height);

    // Progress goes to standard output through pipe:1. -fflags and -noautorotate are input
    // options, so they have to stand before -i.
    std::vector<std::string> a{"-hide_banner", "-nostdin", "-y", "-progress", "pipe:1", "-nostats", "-fflags", "+igndts"};
    if (frames == FrameOrientation::asStored) a.push_back("-noautorotate");
    // The question mark in "0:a?" lets a source without audio through instead of failing the run.
    a.insert(a.end(), {"-i", source.string(), "-map", "0:v:0", "-map", "0:a?", "-map_metadata", "-1", "-map_chapters", "-1"});

    std::string filter = videoFilter(info, frames);
    // One missing tag is enough to mark the frames with all three BT.709 values, ahead of the
    // encoder; colourTags sets the output options separately.
    if (readsAsBT709(info) &&
        (absentTag(info.colorPrimaries) || absentTag(info.colorTransfer) || absentTag(info.colorSpace)))
        filter += ",setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709";
    a.insert(a.end(), {"-vf", filter});
    a.insert(a.end(), {"-c:v", "libx265", "-preset", config.preset, "-crf", std::to_string(hdr ? config.hdrCRF : config.sdrCRF),
                       "-tag:v", "hvc1"});
    if (!hdr) {
        // The depth is read from the pixel format's name: "yuv420p10le" and "p010le" both contain
        // "10" and give a 10-bit copy, while "yuv420p" stays at 8 bits.
        a.insert(a.end(), {"-pix_fmt", info.pixelFormat.find("10") != std::string::npos ? "yuv420p10le" : "yuv420p",
                           "-x265-params", media::x265WithoutInfo + (threadParams.empty() ? "" : ":" + threadParams)});
    } else {
        // Empty tags of an HDR source fall back to BT.2020 with the HLG transfer, arib-std-b67.
        auto orDefault = [](const std::string& tag, const char* fallback) { return tag.empty() ? std::string(fallback) : tag; };
        std::string params = std::string(media::x265WithoutInfo) + ":colorprim=" + orDefault(info.colorPrimaries, "bt2020") +
                             ":transfer=" + orDefault(info.colorTransfer, "arib-std-b67") +
                             ":colormatrix=" + orDefault(info.colorSpace, "bt2020nc");
        // PQ sources keep their mastering display and light levels, which players tone-map by.
        if (!hdr10.empty()) {
            params += ":hdr10=1";
            if (!hdr10.masterDisplay.empty()) params += ":master-display=" + hdr10.masterDisplay;
            if (!hdr10.maxCLL.empty()) params += ":max-cll=" + hdr10.maxCLL;
        }
        if (!threadParams.empty()) params += ":" + threadParams;
        a.insert(a.end(), {"-pix_fmt", "yuv420p10le", "-x265-params", params});
    }
    auto tags = colourTags(info);
    a.insert(a.end(), tags.begin(), tags.end());
    if (passthrough) a.insert(a.end(), {"-fps_mode:v", "passthrough", "-enc_time_base:v", encoderTimeBase(info.videoTimeBase)});
    auto sound = audio(info);
    a.insert(a.end(), sound.begin(), sound.end());
    // faststart moves the movie's index to the front of the file. The output path comes last
    // because ffmpeg applies the options before it to that output.
    a.insert(a.end(), {"-movflags", "+faststart", output.string()});
    return a;
}

} // namespace shrinkwell
