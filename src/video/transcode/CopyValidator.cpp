// Checks a copy against its original before it may take the original's place.
#include "video/transcode/CopyValidator.h"

#include "platform/media/FrameGrab.h"
#include "runtime/Json.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/Text.h"
#include "tools/SystemMediaCheck.h"
#include "tools/ExifDateTime.h"
#include "tools/Shell.h"
#include "platform/mp4/MovieStructure.h"
#include "video/dolbyvision/DolbyVisionValidation.h"
#include "video/transcode/CopyChecks.h"
#include "video/transcode/MetadataCarrier.h"
#include "video/transcode/TimedMetadataPlan.h"
#include "video/transcode/VideoKindRules.h"
#include "video/transcode/X265Arguments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <map>
#include <tuple>
#include <utility>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// Collects every difference between a copy and its original as a text in one ValidationReport, so
// that a single run lists them all. validate() first gathers probes, metadata and sizes of both
// files into CopyFacts, partly in parallel, and passes them to compare(), which judges them by the
// settings alone. It then adds to the same report the findings that need the files themselves,
// such as first frames, tracks, headers and playback. kindProblems() takes part only when the
// settings keep a kind of video. The Dolby Vision checks run last, because they need the metadata
// keys worked out before them.
std::string format(const char* pattern, double a, double b = 0) {
    // snprintf cuts the text at 127 characters rather than writing past the buffer. A pattern with
    // one placeholder ignores the extra `b`.
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

std::string dimensions(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Width to height as shown on screen: a quarter turn swaps the sides, so 1920x1080 turned by 90
// degrees gives 1080 / 1920 = 0.5625. A divisor below 1 gives 0 instead of a division by zero.
double aspect(const ProbeResult& p) {
    if (isQuarterTurn(p.rotation)) return p.width < 1 ? 0 : double(p.height) / p.width;
    return p.height < 1 ? 0 : double(p.width) / p.height;
}

// A size that cannot be read counts as 0 and does not throw. An unreadable original therefore
// makes a copy of any other size count as larger in compare().
std::int64_t fileSizeOrZero(const fs::path& file) noexcept {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    return ec ? 0 : std::int64_t(size);
}

} // namespace

ValidationReport CopyValidator::validate(const fs::path& source, const fs::path& destination,
                                         const std::optional<DolbyVisionExpectation>& dolbyVision,
                                         const std::optional<std::vector<std::string>>& timedMetadataKeys,
                                         const TranscodeProgressHandler& onProgress, std::stop_token token) const {
    MediaProbe probe{tools, exiftoolSession};
    CopyFacts facts;
    // This has to be finished before the parallel reads start: the decode check is told whether
    // the original has sound.
    facts.source = sourceProbe ? *sourceProbe : probe.probe(source, token);
    // The independent reads run side by side: the system's decode check, ffprobe on the copy and
    // ExifTool on both files.
    auto playback = this->playback ? this->playback
                                   : std::make_shared<SystemMediaCheck::Running>(
                                         destination, !facts.source.audioCodec.empty(), token);
    // The task uses locals by reference. That holds even when the probe below throws, because the
    // future of std::async waits for its task on destruction and is destroyed before `probe` and
    // `facts`. Both metadata reads share this one task, so they never overlap each other.
    auto metadata = std::async(std::launch::async, [&] {
        return std::pair(sourceMetadata ? *sourceMetadata : probe.metadata(source, token), probe.metadata(destination, token));
    });
    facts.copy = probe.probe(destination, token);
    // get() waits for the task and rethrows what it threw, so a failed metadata read ends the
    // validation here instead of leaving empty facts to compare.
    std::tie(facts.sourceMetadata, facts.copyMetadata) = metadata.get();
    facts.sourceSize = fileSizeOrZero(source);
    facts.copySize = fileSizeOrZero(destination);
    const ProbeResult& s = facts.source;
    const ProbeResult& d = facts.copy;

    // The flag changes only how strictly compare() treats lens information. The Dolby Vision
    // content itself is checked at the end.
    ValidationReport r = compare(facts, dolbyVision ? KeepsDolbyVision::yes : KeepsDolbyVision::no);
    auto error = [&](std::string text) { r.errors.push_back(std::move(text)); };
    if (config.keeps)
        for (auto& text : kindProblems(*config.keeps, source, destination, s, d, token)) error(text);
    for (auto& text : CopyChecks::ambientViewingProblems(s, d)) error(text);
    // What a player shows, beside what the headers say: a copy turned or with its sides swapped is
    // no copy of the picture, whatever its score. A file that shows no frame here is left to the
    // decode check.
    const auto firstFrame = [&](const fs::path& file) { return media::FrameGrab::at(file, Seconds(0), 64, Seconds(0), token); };
    if (const auto original = firstFrame(source))
        if (const auto shown = firstFrame(destination))
            if (auto text = CopyChecks::firstFrameProblem(*original, *shown)) error(*text);

    const auto sourceTracks = MovieStructure::tracksOrNone(source);
    const auto destinationTracks = MovieStructure::tracksOrNone(destination);
    // A lowered frame rate changes the frame count on purpose.
    bool frameRateLowered = !config.keeps && config.output && config.output->frameRateTarget(s.frameRate);
    if (!frameRateLowered)
        if (auto text = CopyChecks::frameCountProblem(source, destination, sourceTracks, destinationTracks)) error(*text);
    // A copy at a lowered rate may end anywhere within one of its own, longer frames.
    const double slowest = std::min(s.frameRate > 0 ? s.frameRate : 30.0, d.frameRate > 0 ? d.frameRate : 30.0);
    // The slower of the two rates sets the allowance: a 60 fps original with a 30 fps copy may
    // differ by 1/30 s, about 0.033 s. A rate of zero counts as 30, which also keeps the division
    // valid.
    for (auto& text : CopyChecks::trackDurationProblems(sourceTracks, destinationTracks, 1.0 / slowest)) error(text);
    // Headers that come back absent become an empty list, so the comparison still runs.
    auto headers = [](const fs::path& file) {
        return readOrAbsent([&] { return TrackHeaders::read(file); }).value_or(std::vector<TrackHeaders>{});
    };
    for (auto& text : CopyChecks::trackHeaderProblems(headers(source), headers(destination))) error(text);
    // With an assembler at hand every track the plan carries must arrive, whatever the route
    // reported as carried: an empty report must not pass a copy that lost them all. A Dolby Vision
    // copy is held to the same keys, checked with the rest of its Dolby Vision.
    const auto plan = TimedMetadataPlan::make(sourceTracks);
    auto planned = TimedMetadataPlan::keys(plan.carried);
    auto expectedKeys = tools.mp4box || !timedMetadataKeys ? planned : *timedMetadataKeys;
    // Every other track lost is an error: only what the plan leaves out with a note may be missing.
    auto excused = plan.dropped;
    // Without an assembler the keys reported by the route decide what must arrive. The tracks the
    // plan would have carried are then excused from the count by kind, while the reported keys are
    // still looked for below.
    if (!tools.mp4box && timedMetadataKeys) excused.insert(excused.end(), plan.carried.begin(), plan.carried.end());
    // An original the box reader cannot read (Matroska, say) is counted by its streams.
    const auto countedTracks = sourceTracks.empty() ? streamTracks(source, token) : sourceTracks;
    for (auto& text : CopyChecks::trackListProblems(countedTracks, destinationTracks, excused)) error(text);
    // A copy of the caller's expectation, since keys are added to it.
    std::optional<DolbyVisionExpectation> dolbyVisionExpected = dolbyVision;
    if (dolbyVisionExpected) {
        auto& keys = dolbyVisionExpected->metadataKeys;
        // Adds only keys that are not listed yet, so none is expected twice. Moving them out is
        // fine because `expectedKeys` is not read again: the other branch, which needs it, does
        // not run in this case.
        for (auto& key : expectedKeys)
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    } else if (auto text = CopyChecks::timedMetadataProblem(expectedKeys, destinationTracks)) {
        error(*text);
    }

    // The library's own date, written into copies of its items, is checked above; a Matroska date,
    // and a phone's date without a zone, are given the local zone on purpose.
    const auto& phoneDate = facts.sourceMetadata.keysCreationDate;
    // An empty Keys:CreationDate leaves this check on; one that is present but has no zone turns
    // it off.
    if (!config.libraryCreationDate && facts.sourceMetadata.matroskaDateTimeOriginal.empty() &&
        (phoneDate.empty() || ExifDateTime::hasTimezone(phoneDate)))
        if (auto text = CopyChecks::libraryDateProblem(photos::readFileFacts(source), photos::readFileFacts(destination)))
            error(*text);

    reportProgress(onProgress, "Checking playback", std::nullopt);
    // The decode check was started before the other reads, or by the route, so its findings are
    // collected only now, after the work that could run beside it.
    for (auto& text : playback->problems()) error(text);
    if (dolbyVisionExpected)
        DolbyVisionValidation::validate(Transcoder{tools, config, governor}, source, destination, s, d,
                                        *dolbyVisionExpected, r, onProgress, token);
    return r;
}

// Reads no file itself: everything it needs is in `facts` and the settings. Each finding is added
// and the comparison goes on, so later checks must cope with values that an earlier one has
// already found missing.
ValidationReport CopyValidator::compare(const CopyFacts& facts, KeepsDolbyVision keepsDolbyVision) const {
    const bool dolbyVision = keepsDolbyVision == KeepsDolbyVision::yes;
    const ProbeResult& s = facts.source;
    const ProbeResult& d = facts.copy;
    const MediaMetadata& sm = facts.sourceMetadata;
    const MediaMetadata& dm = facts.copyMetadata;
    ValidationReport r;
    r.sourceSize = facts.sourceSize;
    r.destinationSize = facts.copySize;
    auto error = [&](std::string text) { r.errors.push_back(std::move(text)); };

    if (d.videoCodec != "hevc") error("output codec: " + (d.videoCodec.empty() ? std::string("unknown") : d.videoCodec));

    // Settings that keep no kind also pass this test, since an empty optional differs from any
    // value. The limits compare long side with long side and short with short, so upright video is
    // treated like wide video. An output setting without a box sets no limit.
    if (config.keeps != VideoKind::cinematic && !config.keepsResolution) {
        int longSide = std::max(d.width, d.height), shortSide = std::min(d.width, d.height);
        if (!config.output) {
            // 1080x1920 passes, while 1920x1440 fails because its short side of 1440 is above
            // 1080.
            if (longSide > 1920 || shortSide > 1080) error("output resolution " + dimensions(d.width, d.height) + " exceeds Full HD");
        } else if (auto box = config.output->box(); box && (box->longSide < longSide || box->shortSide < shortSide)) {
            error("output resolution " + dimensions(d.width, d.height) + " exceeds " + config.output->resolutionTitle());
        }
    }

    if (!config.keeps && config.output)
        if (auto target = config.output->frameRateTarget(s.frameRate)) {
            double t = target->value();
            // The margin of 1 percent absorbs rounding in reported rates: with a target of 30,
            // anything up to 30.3 passes. Only a rate that is too high is a finding here.
            if (d.frameRate > t * 1.01) error(format("frame rate %.3f exceeds the selected %.3f", d.frameRate, t));
        }

    // The limit above only caps the size. This asks the encoder arguments for the size these
    // settings lead to and accepts no other, so a copy that was scaled down too far is found as
    // well.
    FrameSize expected = X265Arguments{config}.targetSize(s);
    FrameSize shown = d.displaySize();
    if (expected != shown)
        error("expected " + dimensions(expected.width, expected.height) + ", got " + dimensions(shown.width, shown.height));

    // The tolerance is absolute. Against 1920x1080 (1.778), 1920x1088 (1.765) passes, while
    // 1440x1080 (1.333) fails. Heights below 1 are skipped because they give no usable ratio.
    if (s.height >= 1 && d.height >= 1 && std::abs(aspect(s) - aspect(d)) > 0.02)
        error(format("aspect ratio changed: %.3f -> %.3f", aspect(s), aspect(d)));

    // A missing duration proves no difference, so it is only a warning and `durationDifference` is
    // left unset by this function.
    if (!s.duration || !d.duration) {
        r.warnings.push_back("could not compare duration");
    } else {
        double diff = std::abs((*s.duration - *d.duration).count());
        r.durationDifference = diff;
        if (diff > config.maxDurationDifference.count()) error(format("duration differs by %.3f s", diff));
    }

    // A copy of exactly the same size passes.
    if (r.sourceSize < r.destinationSize) error(sizeError);

    if (sm.hasDate() && !dm.hasDate()) {
        error("capture date lost");
    } else {
        // The copy's Keys date comes first and the QuickTime date stands in when it is empty.
        // Which of the original's dates it must match depends on the branches below: its Matroska
        // date if it has no Keys date, then its Keys date, then the library's date or the
        // QuickTime date.
        const std::string copyDate = !dm.keysCreationDate.empty() ? dm.keysCreationDate : dm.quickTimeCreateDate;
        const auto matroskaDate = MetadataCarrier::matroskaCaptureDate(sm);
        if (sm.keysCreationDate.empty() && matroskaDate) {
            // The Matroska date has to arrive as Keys:CreationDate, so only that field is
            // compared. The QuickTime date appears in the message at most.
            if (!ExifDateTime::matches(dm.keysCreationDate, *matroskaDate, 2.0))
                error("date shown by the library changed: " + sm.matroskaDateTimeOriginal + " -> " +
                      (copyDate.empty() ? std::string("none") : copyDate));
        } else if (!sm.keysCreationDate.empty()) {
            if (!copyDate.empty() && !ExifDateTime::matches(sm.keysCreationDate, copyDate, 2.0))
                error("date shown by the library changed: " + sm.keysCreationDate + " -> " + copyDate);
        } else {
            if (config.libraryCreationDate) {
                // The library gives an instant without a zone. The zone is derived from the
                // original's QuickTime date and that instant, with the local zone as the fallback,
                // so that the expected text can be compared with the copy's Keys date.
                auto zone = ExifDateTime::photosTimeZone(sm.quickTimeCreateDate, *config.libraryCreationDate)
                                .value_or(ExifDateTime::TimeZone::local());
                auto expectedDate = ExifDateTime::format(*config.libraryCreationDate, zone);
                if (!ExifDateTime::matches(dm.keysCreationDate, expectedDate, 2.0))
                    error("date shown by the library changed: " + expectedDate + " -> " + copyDate);
            } else if (!sm.quickTimeCreateDate.empty() && !copyDate.empty() &&
                       !ExifDateTime::matches(sm.quickTimeCreateDate, copyDate, 2.0)) {
                error("date shown by the library changed: " + sm.quickTimeCreateDate + " -> " + copyDate);
            }
            // Only a library date justifies a new Keys date at this point, because originals with
            // a usable Matroska date were handled in the first branch.
            if (!config.libraryCreationDate && !dm.keysCreationDate.empty())
                error("result gained a Keys:CreationDate that the original did not have");
        }
    }

    // A Matroska title is expected in the copy's Keys title, character for character.
    if (!sm.matroskaTitle.empty()) {
        if (dm.keysTitle.empty()) error("title lost");
        else if (dm.keysTitle != sm.matroskaTitle) error("title changed: " + sm.matroskaTitle + " -> " + dm.keysTitle);
    }
    // For location, make and model only the presence of a value is compared, not the value itself.
    if (sm.hasGPS() && !dm.hasGPS()) error("location lost");
    if (!sm.make.empty() && dm.make.empty()) error("camera make lost");
    if (!sm.model.empty() && dm.model.empty()) error("camera model lost");
    // Without it the copy is no longer the video of its Live Photo.
    if (!sm.contentIdentifier.empty() && sm.contentIdentifier != dm.contentIdentifier)
        error("Live Photo pairing lost: the content identifier was not copied");
    // Lost lens information is an error for a Dolby Vision copy and a warning for others. A
    // changed lens model or 35 mm focal length is reported for Dolby Vision only.
    if (!sm.lensModel.empty()) {
        if (dm.lensModel.empty()) {
            (dolbyVision ? r.errors : r.warnings).push_back("lens information lost");
        } else if (dolbyVision && (sm.lensModel != dm.lensModel || sm.focalLengthIn35mm != dm.focalLengthIn35mm)) {
            error("lens information changed: " + sm.lensModel + " " + sm.focalLengthIn35mm + " -> " + dm.lensModel + " " +
                  dm.focalLengthIn35mm);
        }
    }
    // The marker may stand anywhere in the description, beside other text. A missing one is only a
    // warning, so it does not count against the copy as an error.
    if (config.searchMarker && !config.searchMarker->empty() &&
        dm.descriptionTag.find(*config.searchMarker) == std::string::npos)
        r.warnings.push_back("search marker “" + *config.searchMarker + "” missing from the description");

    for (auto& text : CopyChecks::colourProblems(s, d)) error(text);

    // Pixel format names carry the bit depth, as in yuv420p10le, so searching for "10" tells
    // 10-bit from 8-bit. HDR originals take the first branch and can only cause a warning; an SDR
    // original that loses its 10 bits causes an error.
    if (s.isHDR()) {
        if (d.pixelFormat.find("10") == std::string::npos) r.warnings.push_back("HDR output has pixel format " + d.pixelFormat);
    } else if (s.pixelFormat.find("10") != std::string::npos && d.pixelFormat.find("10") == std::string::npos) {
        error("10-bit SDR became 8-bit: " + s.pixelFormat + " -> " + d.pixelFormat);
    }
    return r;
}

std::vector<std::string> CopyValidator::kindProblems(VideoKind kind, const fs::path& source, const fs::path& destination,
                                                     const ProbeResult& s, const ProbeResult& d, std::stop_token token) const {
    std::vector<std::string> texts;
    const std::string name = title(kind);
    // A drop of up to 1 percent passes: for a 240 fps original the copy needs at least 237.6. An
    // original without a known rate is not judged.
    if (s.frameRate > 0 && d.frameRate < 0.99 * s.frameRate)
        texts.push_back(name + format(": frame rate dropped from %.2f to %.2f fps", s.frameRate, d.frameRate));
    auto original = VideoKindKeys::values(source);
    auto copy = VideoKindKeys::values(destination);
    for (const auto& key : VideoKindKeys::keys(kind)) {
        auto o = original.find(key);
        // The original sets the standard: a key it lacks is not demanded of the copy, whatever the
        // kind normally carries.
        if (o == original.end()) continue;
        auto c = copy.find(key);
        if (c == copy.end()) texts.push_back(name + ": " + VideoKindKeys::shortName(key) + " was not copied");
        else if (c->second != o->second) texts.push_back(name + ": " + VideoKindKeys::shortName(key) + " differs from the original");
    }
    if (kind == VideoKind::cinematic) {
        auto sourceTracks = MovieStructure::tracks(source);
        auto destinationTracks = MovieStructure::tracks(destination);
        for (auto& text : CinematicStructure::problems(sourceTracks, destinationTracks)) texts.push_back("Cinematic: " + text);
        // Cinematic copies must also keep each frame's time, within 2 ms. At 30 fps a frame lasts
        // about 33 ms, so a shift by a whole frame is far outside that.
        auto originalTimes = videoPacketTimes(source, token);
        auto copyTimes = videoPacketTimes(destination, token);
        if (auto text = CopyChecks::frameTimingProblem(originalTimes, copyTimes, 0.002)) texts.push_back("Cinematic: " + *text);
    }
    return texts;
}

// ffprobe prints one bare number per packet and line, which is parsed here. The times keep the
// order in which ffprobe lists the packets and are not sorted.
std::vector<double> CopyValidator::videoPacketTimes(const fs::path& file, std::stop_token token) const {
    Shell::RunOptions options;
    options.qualityOfService = config.qualityOfService;
    auto run = Shell::run(tools.ffprobe,
                          {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0",
                           file.string()},
                          options, token);
    // Throwing keeps a failed run from passing as a file with few or no packets, which would look
    // like a timing difference.
    if (run.exitCode != 0) throw ToolError::failed("ffprobe", run.errorText());
    std::vector<double> times;
    std::size_t start = 0;
    const std::string& out = run.standardOutput;
    while (start < out.size()) {
        auto end = out.find('\n', start);
        // The last line may lack a line break. `end` then becomes the length of the output, and
        // the step to `end + 1` ends the loop.
        if (end == std::string::npos) end = out.size();
        const std::string piece(trimmedAsciiWhitespace(std::string_view(out).substr(start, end - start)));
        start = end + 1;
        if (piece.empty()) continue;
        char* parsedEnd = nullptr;
        double value = std::strtod(piece.c_str(), &parsedEnd);
        // A piece counts only when strtod consumed all of it, so the "N/A" that ffprobe prints for
        // a packet without a time is skipped rather than read as 0.
        if (parsedEnd == piece.c_str() + piece.size()) times.push_back(value);
    }
    return times;
}

std::vector<MovieTrack> CopyValidator::streamTracks(const fs::path& file, std::stop_token token) const {
    // Translates ffprobe's stream types into MP4 handler types, so these tracks can be counted
    // against those the box reader finds in the copy. Types not listed, such as attachments, are
    // left out.
    static const std::map<std::string, std::string> handlers{
        {"video", "vide"}, {"audio", "soun"}, {"subtitle", "subt"}, {"data", "meta"}};
    const Json report = Shell::runJSON(
        tools.ffprobe,
        {"-v", "error", "-show_entries", "stream=codec_type:stream_disposition=attached_pic", "-of", "json", file.string()},
        token);
    std::vector<MovieTrack> tracks;
    // A report without "streams" gives an empty list, so the copy is then held to no tracks by
    // this count.
    for (const auto& stream : report.value("streams", Json::array())) {
        const auto handler = handlers.find(stream.value("codec_type", ""));
        // ffprobe lists a cover picture as a video stream. Counted as a track, it would make the
        // original seem to have one more video track than the copy.
        const bool cover = stream.contains("disposition") && stream["disposition"].value("attached_pic", 0) == 1;
        // Only the handler type is filled in, which is enough for counting by kind; the other
        // fields keep their defaults and say nothing about the stream.
        if (handler != handlers.end() && !cover) tracks.push_back(MovieTrack{.handlerType = handler->second});
    }
    return tracks;
}

} // namespace shrinkwell
