// The x265 command line of a software encode and its parts.
#include "video/transcode/Transcoder.h"

#include "video/movie/MovieStructure.h"
#include "video/transcode/TimedMetadataPlan.h"

#include <cmath>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// Turns a probe result and the settings into one ffmpeg command for x265, and reads the HDR10
// values that command can carry. ffmpegArguments() joins the parts in the order ffmpeg needs:
// input options, input, filter, video, colour, audio, output. Two decisions must agree across the
// parts. Whether rotation is kept sets both the input option and the scale size, and whether the
// frame rate changes sets both the fps filter and the timestamp mode. hdr10Metadata() runs
// beforehand, and its result is passed in.
bool absentTag(const std::string& tag) { return tag.empty() || tag == "unknown" || tag == "unspecified"; }

bool quarterTurn(int rotation) {
    // Adding 360 after the first remainder brings negative angles into range: -90 becomes 270 and
    // counts as a quarter turn, while 180 does not.
    int r = ((rotation % 360) + 360) % 360;
    return r == 90 || r == 270;
}

FrameSize displaySize(const ProbeResult& info) {
    // A 1920x1080 source turned by 90 degrees is shown as 1080x1920, and target sizes are worked
    // out from that shape.
    return quarterTurn(info.rotation) ? FrameSize{info.height, info.width} : FrameSize{info.width, info.height};
}

bool readsAsBT709(const ProbeResult& info) { return !info.isHDR() && TranscodeConfig::directExportReadsAsBT709(info); }

// "1/600" -> "1:600"; ffmpeg 5.1 spells "the demuxer's time base" as -1.
std::string encoderTimeBase(const std::string& videoTimeBase) {
    auto slash = videoTimeBase.find('/');
    if (slash != std::string::npos && slash > 0 && slash + 1 < videoTimeBase.size()) {
        auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
        std::string num = videoTimeBase.substr(0, slash), den = videoTimeBase.substr(slash + 1);
        // Fewer than ten digits keeps std::stol within a 32-bit long. A zero on either side, as in
        // "0/600", falls through to -1.
        if (digits(num) && digits(den) && num.size() < 10 && den.size() < 10 && std::stol(num) > 0 && std::stol(den) > 0)
            return std::to_string(std::stol(num)) + ":" + std::to_string(std::stol(den));
    }
    return "-1";
}

// Codecs a QuickTime movie can hold as they are.
bool quickTimeKeeps(const std::string& codec) {
    // PCM is not in this set, because the callers test for it by prefix.
    static const std::set<std::string> kept{"aac", "alac", "mp3", "ac3", "eac3"};
    return kept.count(codec) > 0;
}

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for a negative char.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

FrameSize Transcoder::targetSize(const ProbeResult& info) const {
    FrameSize display = displaySize(info);
    // Cinematic and kept-resolution copies win over the output settings, and the probe's own
    // target is used only when neither applies.
    if (config.keeps == VideoKind::cinematic || config.keepsResolution) return display;
    if (config.output) return config.output->targetSize(display.width, display.height);
    return info.targetSize();
}

bool Transcoder::keepsRotation(const std::vector<MovieTrack>& sourceTracks) const {
    if (config.keeps == VideoKind::cinematic) return true;
    // Timed metadata that will be carried over also keeps the rotation, so the picture is then
    // encoded in its stored orientation.
    return !TimedMetadataPlan::make(sourceTracks).carried.empty();
}

std::string Transcoder::videoFilter(const ProbeResult& info, bool rotationKept) const {
    FrameSize size = targetSize(info);
    // With rotation kept, frames reach the filter unturned, so the display size is swapped back. A
    // portrait target of 1080x1920 becomes scale=1920:1080.
    if (rotationKept && quarterTurn(info.rotation)) std::swap(size.width, size.height);
    std::string scaler = config.output ? rawValue(config.output->scaler) : "lanczos";
    std::string filter = "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height) + ":flags=" + scaler;
    if (config.output && !config.keeps)
        if (auto rate = config.output->frameRateTarget(info.frameRate))
            filter = "fps=" + std::to_string(rate->numerator) + "/" + std::to_string(rate->denominator) + "," + filter;
    return filter;
}

bool Transcoder::audioNeedsConversion(const ProbeResult& info) {
    std::string codec = lower(info.audioCodec);
    // A source without audio and a PCM source both answer false. For PCM that does not mean a
    // plain copy: audioArguments() still encodes it as AAC.
    return !codec.empty() && codec.rfind("pcm", 0) != 0 && !quickTimeKeeps(codec);
}

std::vector<std::string> Transcoder::audioArguments(const ProbeResult& info) const {
    bool pcm = lower(info.audioCodec).rfind("pcm", 0) == 0;
    if (config.audioMode == AudioMode::copy && !pcm && !audioNeedsConversion(info)) return {"-c:a", "copy"};
    int kbps = pcm ? 256 : 192;
    // The configured bit rate counts only in AAC mode. In copy mode a codec that cannot be kept,
    // such as opus, gets 192k, and PCM gets 256k.
    if (config.audioMode == AudioMode::aac && config.aacBitrateKbps) kbps = *config.aacBitrateKbps;
    return {"-c:a", "aac", "-b:a", std::to_string(kbps) + "k"};
}

std::vector<std::string> Transcoder::colourTagArguments(const ProbeResult& info) {
    bool bt709 = readsAsBT709(info);
    std::vector<std::string> args;
    for (auto [flag, tag] : {std::pair{"-color_primaries", &info.colorPrimaries}, std::pair{"-color_trc", &info.colorTransfer},
                             std::pair{"-colorspace", &info.colorSpace}}) {
        // A tag the source has is passed on unchanged. A missing one is filled in only when the
        // source reads as BT.709; otherwise it stays unset rather than being guessed.
        if (!absentTag(*tag)) args.insert(args.end(), {flag, *tag});
        else if (bt709) args.insert(args.end(), {flag, "bt709"});
    }
    return args;
}

std::vector<std::string> Transcoder::ffmpegArguments(const fs::path& source, const fs::path& temporary,
                                                     const ProbeResult& info, const HDR10Metadata& hdr10) const {
    std::vector<MovieTrack> tracks;
    try {
        tracks = MovieStructure::tracks(source);
    } catch (const std::exception&) {
        // Unreadable structure: encoded as if it had no timed metadata.
    }
    const bool rotationKept = keepsRotation(tracks);
    const bool hdr = info.isHDR();
    std::optional<FrameRate> rateTarget = config.output ? config.output->frameRateTarget(info.frameRate) : std::nullopt;
    // This is the exact opposite of the test for the fps filter in videoFilter(). If the two
    // drifted apart, a changed frame rate could meet passthrough timestamps.
    const bool passthrough = config.keeps || !config.output || !rateTarget;

    std::vector<std::string> a{"-hide_banner", "-nostdin", "-y", "-progress", "pipe:1", "-nostats", "-fflags", "+igndts"};
    // This is an input option, so it must stand before -i. Without it ffmpeg would turn the frames
    // itself, and the swapped scale size would be wrong.
    if (rotationKept) a.push_back("-noautorotate");
    // The question mark lets a source without audio pass. Global metadata and chapters are dropped
    // here, so the encoded file does not take them from the source.
    a.insert(a.end(), {"-i", source.string(), "-map", "0:v:0", "-map", "0:a?", "-map_metadata", "-1", "-map_chapters", "-1"});

    std::string filter = videoFilter(info, rotationKept);
    // One missing tag is enough to stamp all three on the frames, so the encoder sees a complete
    // BT.709 description.
    if (readsAsBT709(info) &&
        (absentTag(info.colorPrimaries) || absentTag(info.colorTransfer) || absentTag(info.colorSpace)))
        filter += ",setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709";
    a.insert(a.end(), {"-vf", filter});
    a.insert(a.end(), {"-c:v", "libx265", "-preset", config.preset, "-crf", std::to_string(hdr ? config.hdrCRF : config.sdrCRF),
                       "-tag:v", "hvc1"});
    if (!hdr) {
        a.insert(a.end(), {"-pix_fmt", info.pixelFormat.find("10") != std::string::npos ? "yuv420p10le" : "yuv420p"});
    } else {
        auto orDefault = [](const std::string& tag, const char* fallback) { return tag.empty() ? std::string(fallback) : tag; };
        // The defaults stand in for empty tags only. An HDR source with no transfer tag is
        // therefore described as HLG in BT.2020.
        std::string params = "colorprim=" + orDefault(info.colorPrimaries, "bt2020") +
                             ":transfer=" + orDefault(info.colorTransfer, "arib-std-b67") +
                             ":colormatrix=" + orDefault(info.colorSpace, "bt2020nc");
        // PQ sources keep their mastering display and light levels, which players tone-map by.
        if (!hdr10.empty()) {
            params += ":hdr10=1";
            if (!hdr10.masterDisplay.empty()) params += ":master-display=" + hdr10.masterDisplay;
            if (!hdr10.maxCLL.empty()) params += ":max-cll=" + hdr10.maxCLL;
        }
        a.insert(a.end(), {"-pix_fmt", "yuv420p10le", "-x265-params", params});
    }
    auto tags = colourTagArguments(info);
    a.insert(a.end(), tags.begin(), tags.end());
    // The source's time base and frame times are kept, so a variable frame rate survives. For a
    // "1/600" source the encoder counts in 1:600.
    if (passthrough) a.insert(a.end(), {"-fps_mode:v", "passthrough", "-enc_time_base:v", encoderTimeBase(info.videoTimeBase)});
    auto audio = audioArguments(info);
    a.insert(a.end(), audio.begin(), audio.end());
    // faststart moves the index to the front of the file. The output path comes last, since ffmpeg
    // applies the options before it to that file.
    a.insert(a.end(), {"-movflags", "+faststart", temporary.string()});
    return a;
}

HDR10Metadata Transcoder::hdr10Metadata(const fs::path& source, std::stop_token token) const {
    try {
        return hdr10Metadata(Shell::runJSON(tools.ffprobe,
                                            {"-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1",
                                             "-show_frames", "-show_entries", "frame=side_data_list", "-of", "json",
                                             source.string()},
                                            token));
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // HDR10 data is optional: if the probe fails, the encode goes on without it. Only
        // cancellation gets through.
        return {};
    }
}

HDR10Metadata Transcoder::hdr10Metadata(const Json& probe) {
    // ffprobe prints chromaticities and luminances as rationals ("34000/50000", "10000000/10000").
    // NaN stands for a value that is missing or unreadable.
    auto number = [](const Json& side, const char* key) {
        const double none = std::nan("");
        if (!side.contains(key)) return none;
        const Json& v = side[key];
        if (v.is_number()) return v.get<double>();
        if (!v.is_string()) return none;
        auto s = v.get<std::string>();
        auto slash = s.find('/');
        try {
            // Without a slash the first part is the whole string and the divisor is 1. A zero
            // divisor gives infinity or NaN, which the finite test below turns into a missing
            // value.
            double num = std::stod(s.substr(0, slash));
            double den = slash == std::string::npos ? 1 : std::stod(s.substr(slash + 1));
            double value = num / den;
            return std::isfinite(value) && value >= 0 ? value : none;
        } catch (const std::exception&) {
            return none;
        }
    };
    auto within = [](double v, double limit) { return v >= 0 && v <= limit; }; // false for NaN
    auto whole = [](double v) { return std::to_string(std::llround(v)); };

    HDR10Metadata result;
    if (!probe.is_object() || !probe.contains("frames") || !probe["frames"].is_array() || probe["frames"].empty()) return result;
    const Json& frame = probe["frames"][0];
    if (!frame.is_object() || !frame.contains("side_data_list") || !frame["side_data_list"].is_array()) return result;
    for (const auto& side : frame["side_data_list"]) {
        if (!side.is_object()) continue;
        std::string type = side.value("side_data_type", "");
        if (type == "Mastering display metadata") {
            std::string text;
            bool complete = true;
            // The order G, B, R, WP, then L is the one x265 expects in its master-display string.
            for (auto [name, x, y] : {std::tuple{"G", "green_x", "green_y"}, std::tuple{"B", "blue_x", "blue_y"},
                                      std::tuple{"R", "red_x", "red_y"}, std::tuple{"WP", "white_point_x", "white_point_y"}}) {
                double vx = number(side, x), vy = number(side, y);
                // One bad coordinate clears the flag for good, and the whole mastering display is
                // then left out rather than written in part.
                complete &= within(vx, 1) && within(vy, 1); // chromaticities lie in 0...1
                // x265 counts chromaticity in steps of 1/50000: "34000/50000" is read as 0.68 and
                // written as 34000.
                if (complete) text += std::string(name) + "(" + whole(vx * 50000) + "," + whole(vy * 50000) + ")";
            }
            double maxL = number(side, "max_luminance"), minL = number(side, "min_luminance");
            // The minimum must not exceed the maximum. Luminance is written in steps of 0.0001, so
            // "10000000/10000" is read as 1000 and written as 10000000.
            if (complete && within(maxL, 100000) && within(minL, maxL))
                result.masterDisplay = text + "L(" + whole(maxL * 10000) + "," + whole(minL * 10000) + ")";
        } else if (type == "Content light level metadata") {
            double maxContent = number(side, "max_content"), maxAverage = number(side, "max_average");
            // Both values must fit in 16 bits, or neither is written. A content level of 1000 with
            // an average of 400 gives "1000,400".
            if (within(maxContent, 65535) && within(maxAverage, 65535)) result.maxCLL = whole(maxContent) + "," + whole(maxAverage);
        }
    }
    return result;
}

} // namespace shrinkwell
