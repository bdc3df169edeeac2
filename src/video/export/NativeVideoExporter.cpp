/*
 * Runs one export from opening the source to the finished destination. The run opens the encoder
 * from the first decoded frame, sorts the chosen tracks into those the movie writer takes and
 * those an external assembler joins later, then pumps samples round by round until each written
 * track is finished. Time stamps are shifted so that the session start becomes zero, and the ends
 * of decoded sound and of the last video frame are cut to what the source presents. The order of
 * calls matters: the encoder must be open before tracks are added, and the session offsets must be
 * set before the video end is computed or a sample is pumped. The static functions at the end hold
 * rules that work without a running export.
 */
#include "video/export/NativeVideoExporter.h"

#include "model/settings/TranscodeConfig.h"
#include "platform/media/AacEncoder.h"
#include "platform/media/DecodedTrack.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/NativeExportError.h"
#include "platform/media/PacketOutput.h"
#include "platform/media/ScaledFeed.h"
#include "platform/media/VaapiProbe.h"
#include "platform/media/VideoFrameOutput.h"
#include "runtime/Cancellation.h"
#include "video/export/ExportAssembly.h"
#include "video/export/ExportTrackInputs.h"
#include "platform/mp4/MovieStructure.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

#include <chrono>
#include <cmath>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace shrinkwell {

using namespace media;
using namespace std::chrono_literals;

namespace {

// The map is empty when the boxes cannot be read, and the helpers below then fall back to libav's
// fields. If two tracks share an id, emplace keeps the first.
std::map<std::int64_t, MovieTrack> tracksByID(const fs::path& file) {
    std::map<std::int64_t, MovieTrack> byID;
    try {
        for (auto& t : MovieStructure::tracks(file)) byID.emplace(t.trackID, std::move(t));
    } catch (const MovieStructure::ReadError&) {
        // A structure our reader cannot walk leaves libav's view of the tracks.
    }
    return byID;
}

// The track's media type as its handler names it; libav's kind where the boxes are unknown.
std::string mediaType(const ReaderTrack& track, const std::map<std::int64_t, MovieTrack>& boxes) {
    if (auto it = boxes.find(track.trackID); it != boxes.end() && !it->second.handlerType.empty())
        return it->second.handlerType;
    switch (track.type) {
    case AVMEDIA_TYPE_VIDEO: return "vide";
    case AVMEDIA_TYPE_AUDIO: return "soun";
    case AVMEDIA_TYPE_SUBTITLE: return "text";
    default: return "meta";
    }
}

// The media code of the track's format: pictures and sound by their coding, the rest by handler.
std::uint32_t formatMediaCode(const ReaderTrack& track, const std::string& type) {
    if (track.type == AVMEDIA_TYPE_VIDEO) return ExportTrackInputs::code("vide");
    if (track.type == AVMEDIA_TYPE_AUDIO) return ExportTrackInputs::code("soun");
    return ExportTrackInputs::code(type);
}

// Yields the four-character code with its first letter in the highest byte. In libav's tag the
// first letter is the lowest byte, so "avc1" arrives as 0x31637661 and leaves as 0x61766331.
std::uint32_t formatSubtype(const ReaderTrack& track, const std::map<std::int64_t, MovieTrack>& boxes) {
    if (auto it = boxes.find(track.trackID); it != boxes.end() && !it->second.sampleEntryType.empty())
        return ExportTrackInputs::code(it->second.sampleEntryType);
    // libav keeps the tag little-endian.
    std::uint32_t t = track.codecTag;
    return (t & 0xFF) << 24 | (t >> 8 & 0xFF) << 16 | (t >> 16 & 0xFF) << 8 | t >> 24;
}

// Cover art is also a video stream to libav, so attached pictures are ruled out, and so are
// picture tracks whose handler is something other than "vide".
bool isVideoTrack(const ReaderTrack& track, const std::map<std::int64_t, MovieTrack>& boxes) {
    return track.type == AVMEDIA_TYPE_VIDEO && !track.attachedPicture && mediaType(track, boxes) == "vide";
}

// Relies on libav naming its linear PCM codecs with the prefix "pcm_", as in pcm_s16le. A codec
// without a descriptor counts as not PCM.
bool isPCM(const AVCodecParameters& p) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(p.codec_id);
    return p.codec_type == AVMEDIA_TYPE_AUDIO && d && std::string(d->name).rfind("pcm_", 0) == 0;
}

MetadataItems trackLevel(MetadataItems items) {
    static const std::set<std::string> containerKeys = {"vendor_id", "encoder", "handler_name"};
    std::erase_if(items, [](const auto& item) { return containerKeys.count(item.first) > 0; });
    return items;
}

// x265's notation of the first frame's HDR10 records; empty when the frame has none.
void staticHDRMetadata(const AVFrame& frame, HevcSettings& settings) {
    // The record is used only when both its primaries and its luminance are present, because the
    // string needs all of these numbers; otherwise masterDisplay stays as it was.
    if (const auto* side = av_frame_get_side_data(&frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
        const auto* m = reinterpret_cast<const AVMasteringDisplayMetadata*>(side->data);
        if (m->has_primaries && m->has_luminance) {
            // x265 takes chromaticities in steps of 0.00002 and luminance in steps of 0.0001
            // cd/m², hence the scales: x = 0.708 becomes 35400, and 1000 cd/m² becomes 10000000.
            auto at = [](AVRational r, int scale) { return std::to_string(std::lround(av_q2d(r) * scale)); };
            auto xy = [&](int i) { return "(" + at(m->display_primaries[i][0], 50000) + "," + at(m->display_primaries[i][1], 50000) + ")"; };
            // libav stores the primaries as red, green, blue, while this notation wants green,
            // blue, red, so the indexes run 1, 2, 0.
            settings.masterDisplay = "G" + xy(1) + "B" + xy(2) + "R" + xy(0) + "WP(" + at(m->white_point[0], 50000) + "," +
                                     at(m->white_point[1], 50000) + ")L(" + at(m->max_luminance, 10000) + "," +
                                     at(m->min_luminance, 10000) + ")";
        }
    }
    // Independent of the record above: a frame may carry light levels without mastering data, or
    // the reverse.
    if (const auto* side = av_frame_get_side_data(&frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
        const auto* l = reinterpret_cast<const AVContentLightMetadata*>(side->data);
        settings.maxCLL = std::to_string(l->MaxCLL) + "," + std::to_string(l->MaxFALL);
    }
}

// One track of the written movie and where its samples come from.
struct Pair {
    enum class Kind { video, aac, copy } kind;
    int writerTrack = -1;
    // The aac kind uses pcm and aac together and the copy kind uses copy. A video pair leaves all
    // three empty, as its frames come through feed_ and encoder_ of the export.
    std::unique_ptr<DecodedTrack> pcm;
    std::unique_ptr<AacEncoder> aac;
    std::unique_ptr<PacketOutput> copy;
    std::int64_t offset = 0; // the session start in this source track's time base
    bool finished = false;
};

// Holds the state of a single run. The request is kept by reference and must outlive the object.
class Export {
public:
    Export(const NativeVideoExporter::Request& request, std::stop_token token) : r_(request), token_(std::move(token)) {}

    NativeVideoExporter::Result run();

private:
    void selectTracks();
    void checkAssociations();
    void startSession();
    void pump();
    bool step(Pair& pair);
    bool stepVideo(Pair& pair);
    void drainVideo();
    void drainAudio(Pair& pair);
    std::optional<std::int64_t> presentedEnd(const AVStream* stream, AVRational base) const;
    void findVideoEnd();
    bool trimmedToEnd(const Pair& pair, AVFrame& frame) const;
    std::int64_t shownDuration(const AVFrame& frame) const;
    void finish();
    // The answer changes once assembly_ is set, so this must be asked only after the tracks have
    // been sorted.
    fs::path writtenFile() const { return assembly_ ? assembly_->encodedFile() : r_.destination; }
    bool convertsToAAC(const ReaderTrack& t) const {
        return r_.pcmSound == NativeVideoExporter::PCMSound::toAAC && isPCM(*t.parameters);
    }

    const NativeVideoExporter::Request& r_;
    std::stop_token token_;
    MovieReader reader_;
    std::map<std::int64_t, MovieTrack> boxes_;
    // Points into the track list of reader_, as do written_ and assembled_, so reader_ must not be
    // reopened while they are in use.
    const ReaderTrack* video_ = nullptr;
    std::unique_ptr<HevcEncoder> encoder_;
    std::optional<MovieWriter> writer_;
    // Runs parallel to written_: entry i of both describes the same track, which startSession
    // relies on.
    std::vector<Pair> pairs_;
    std::vector<const ReaderTrack*> written_;   // tracks the movie writer holds, with their pairs
    std::vector<const ReaderTrack*> assembled_; // tracks the assembler adds afterwards
    std::optional<ExportAssembly> assembly_;
    std::unique_ptr<VideoFrameOutput> videoOutput_;
    // Declared after videoOutput_ so that it is destroyed first; its callback holds a plain
    // pointer to that output.
    std::unique_ptr<ScaledFeed> feed_;
    std::optional<NativeVideoExporter::ProgressPercent> progress_;
    // Each frame sent to the encoder by its time stamp, with how long it is shown: encoders leave
    // packet durations out, and without them the last frame would end the copy early.
    std::map<std::int64_t, std::int64_t> frameDurations_;
    std::optional<std::int64_t> videoEnd_; // where the source's video stops showing, session time
    double sessionStart_ = 0;
    int videoTrack_ = 0; // the video's place among the pairs
};

NativeVideoExporter::Result Export::run() {
    keepLibavQuiet();
    reader_ = MovieReader::open(r_.source);
    boxes_ = tracksByID(r_.source);
    int videos = 0;
    for (const auto& t : reader_.tracks())
        if (isVideoTrack(t, boxes_)) ++videos, video_ = &t;
    // Exactly one video track is accepted, so a movie with none stops here too.
    if (videos != 1) throw NativeExportError("Multiple video tracks need software encoding");

    // The same rule as in encoderSettings, which keeps the depth of the decoded frames and that of
    // the encoder in step.
    const bool tenBit = r_.tenBit.value_or(r_.isHDR);
    videoOutput_ = std::make_unique<VideoFrameOutput>(r_.source, video_->stream, r_.range,
                                                      VideoFrameOutput::Options{tenBit, r_.isHDR});
    // The first frame decides the session start, says how its samples are read, and carries the
    // static HDR records.
    FramePtr first = videoOutput_->next();
    // An unknown rate is passed on as 0/1. The limit bounds both parts of the fraction that av_d2q
    // finds.
    AVRational frameRate = video_->nominalFrameRate > 0 ? av_d2q(video_->nominalFrameRate, 100000) : AVRational{0, 1};
    HevcSettings settings = NativeVideoExporter::encoderSettings(
        r_, first ? ColourDescription::of(*first) : ColourDescription{}, video_->timeBase, frameRate);
    if (first && r_.isHDR && r_.hdrMetadata != NativeVideoExporter::HDRMetadata::none) staticHDRMetadata(*first, settings);

    // Binding the result to a const reference keeps the temporary alive until the end of the
    // function.
    const std::optional<std::string>& node =
        r_.encoder == NativeVideoExporter::EncoderChoice::automatic ? VaapiProbe::cachedRenderNode() : std::nullopt;
    try {
        encoder_ = HevcEncoder::open(settings, node ? HevcBackend::vaapi : HevcBackend::x265, node.value_or(""));
    } catch (const MediaError&) {
        throw NativeExportError("Unsupported HEVC settings");
    }

    // Needs the open encoder, since the video track's parameters are taken from its context. The
    // association check follows while the writer has not yet started, so a refusal comes before
    // samples are written.
    selectTracks();
    checkAssociations();
    // Items given in the request are written as they stand; only the source's own items are
    // filtered.
    MetadataItems metadata = r_.movieMetadata ? *r_.movieMetadata : NativeVideoExporter::movieLevelMetadata(reader_.metadata());
    writer_->setMetadata(metadata);
    writer_->start();

    // With an unknown rate this is 0, and sessionStart then keeps the requested start, since no
    // gap is both above and below 0.
    double frameDuration = video_->nominalFrameRate > 0 ? 1.0 / video_->nominalFrameRate : 0;
    double start = r_.range ? r_.range->start.count() : 0;
    std::optional<double> firstTime;
    // AV_NOPTS_VALUE is a huge negative number, so it must not be turned into seconds; firstTime
    // stays empty instead.
    if (first && first->pts != AV_NOPTS_VALUE) firstTime = static_cast<double>(first->pts) * av_q2d(video_->timeBase);
    sessionStart_ = NativeVideoExporter::sessionStart(start, firstTime, frameDuration);
    startSession();
    // Comes after startSession because it subtracts the video pair's offset, and before feed_
    // begins to draw on the output.
    findVideoEnd();
    progress_.emplace(r_.duration, r_.progress);
    VideoFrameOutput* output = videoOutput_.get();
    // The first frame has already been taken from the output, so it is handed to the feed;
    // otherwise the copy would lack it.
    feed_ = std::make_unique<ScaledFeed>([output] { return output->next(); }, std::move(first), r_.width, r_.height);

    pump();
    feed_->stop();
    // A cancelled run leaves here, before the writer completes the file and the assembler starts.
    checkCancelled(token_);
    // The assembler works from the encoded file, so the writer has to complete it first.
    writer_->finish();
    if (assembly_) assembly_->assemble(r_.destination, token_);
    return {encoder_->backend()};
}

// Works in two passes. The first finds the tracks that need the assembler, which decides the file
// the writer opens; the second sets up a pair and a writer track for each of the others.
void Export::selectTracks() {
    std::vector<const ReaderTrack*> chosen;
    for (const auto& t : reader_.tracks()) {
        // The video is tested first, so neither flag can exclude it.
        if (&t == video_) chosen.push_back(&t);
        else if (r_.videoOnly) continue;
        else if (r_.audioVisualOnly && t.type != AVMEDIA_TYPE_AUDIO) continue;
        else chosen.push_back(&t);
    }
    // Tracks the movie writer cannot hold need the assembler, and a scratch file to join them.
    for (const auto* t : chosen) {
        // Tracks that are re-encoded skip the passthrough checks, as their stored format never
        // reaches the new movie.
        if (t == video_ || convertsToAAC(*t)) continue;
        std::string type = mediaType(*t, boxes_);
        std::uint32_t media = formatMediaCode(*t, type), subtype = formatSubtype(*t, boxes_);
        // With neither a media type nor a codec tag from libav, there is no format to judge the
        // track by.
        if (t->type == AVMEDIA_TYPE_UNKNOWN && t->codecTag == 0) throw NativeExportError("Missing track format");
        ExportTrackInputs::checkPassthrough(type, media, subtype);
        // Both tests are needed: a codec the writer could hold still goes to the assembler when
        // its handler is neither picture nor sound.
        bool writable = (type == "vide" || type == "soun") && MovieWriter::canHold(*t->parameters);
        if (writable) continue;
        if (!r_.assembler) throw NativeExportError(ExportTrackInputs::refusal(type, media, subtype));
        assembled_.push_back(t);
    }
    if (!assembled_.empty()) {
        assembly_.emplace(*r_.assembler, r_.source);
        for (const auto* t : assembled_) assembly_->add(t->trackID);
    }
    // Must follow the block above, because the path depends on whether an assembly exists.
    writer_.emplace(writtenFile());

    for (const auto* t : chosen) {
        if (std::find(assembled_.begin(), assembled_.end(), t) != assembled_.end()) continue;
        Pair pair;
        WriterTrack track;
        track.metadata = trackLevel(t->metadata);
        // Owns the parameters for re-encoded tracks. It is freed at the end of each pass through
        // the loop, so track.parameters may be relied on only until then.
        ParametersPtr encoded;
        if (t == video_) {
            pair.kind = Pair::Kind::video;
            encoded.reset(avcodec_parameters_alloc());
            checked(avcodec_parameters_from_context(encoded.get(), encoder_->context()));
            track.parameters = encoded.get();
            track.timeBase = encoder_->context()->time_base;
            track.displayMatrix = t->displayMatrix;
            // A time scale is a whole number of ticks per second, which only a base of the form
            // 1/n gives: 1/600 sets 600. Other bases leave the writer's own choice.
            if (t->timeBase.num == 1) writer_->setVideoTimeScale(t->timeBase.den);
            // The size before the push is the index this pair will get.
            videoTrack_ = static_cast<int>(pairs_.size());
        } else if (convertsToAAC(*t)) {
            auto aac = ExportTrackInputs::aacSettings(t->parameters->sample_rate, t->parameters->ch_layout.nb_channels);
            pair.kind = Pair::Kind::aac;
            pair.pcm = std::make_unique<DecodedTrack>(r_.source, t->stream, r_.range);
            pair.aac = std::make_unique<AacEncoder>(static_cast<int>(aac.sampleRate), t->parameters->ch_layout);
            encoded.reset(avcodec_parameters_alloc());
            checked(avcodec_parameters_from_context(encoded.get(), pair.aac->context()));
            track.parameters = encoded.get();
            track.timeBase = pair.aac->context()->time_base;
        } else {
            pair.kind = Pair::Kind::copy;
            pair.copy = std::make_unique<PacketOutput>(r_.source, t->stream, r_.range);
            track.parameters = t->parameters.get();
            track.timeBase = t->timeBase;
        }
        try {
            // The returned number addresses the track in later write calls and need not be derived
            // from the position in pairs_.
            pair.writerTrack = writer_->addTrack(track);
        } catch (const MediaError&) {
            throw NativeExportError("writer refused " + mediaType(*t, boxes_));
        }
        written_.push_back(t);
        pairs_.push_back(std::move(pair));
    }
}

// References between two tracks the movie writer holds cannot be written by it; references to a
// track that is not written are dropped, and the assembler keeps those of the tracks it adds.
void Export::checkAssociations() {
    std::set<std::int64_t> writtenIDs;
    for (const auto* t : written_) writtenIDs.insert(t->trackID);
    for (const auto* t : written_) {
        auto it = boxes_.find(t->trackID);
        // Without box data for a track its references are unknown, so there is nothing to compare.
        if (it == boxes_.end()) continue;
        for (const auto& [type, ids] : it->second.references)
            for (auto id : ids)
                if (writtenIDs.count(id)) throw NativeExportError("Cannot preserve track association");
    }
}

// Each source track counts in its own ticks, so the one start time gives a different offset for
// each: 1.5 s is 900 at 1/600 and 66150 at 1/44100.
void Export::startSession() {
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        const ReaderTrack* t = written_[i];
        pairs_[i].offset = static_cast<std::int64_t>(std::llround(sessionStart_ / av_q2d(t->timeBase)));
    }
}

// Gives each unfinished pair one step per round, so the tracks advance together instead of one
// after another. Cancellation is checked before each round, also while paused.
void Export::pump() {
    std::size_t finished = 0;
    while (finished < pairs_.size()) {
        checkCancelled(token_);
        if (r_.isPaused && r_.isPaused()) {
            sleepOrThrow(50ms, token_);
            continue;
        }
        bool stepped = false;
        for (auto& pair : pairs_) {
            if (pair.finished) continue;
            // step must stand on the left: with the operands swapped, the first pair to advance
            // would short-circuit the steps of the pairs after it.
            stepped = step(pair) || stepped;
            if (pair.finished) ++finished;
        }
        // Reached without progress when the video feed is still waiting and no other pair is left
        // to move; the short sleep avoids a busy loop.
        if (!stepped) sleepOrThrow(500us, token_);
    }
}

bool Export::step(Pair& pair) {
    switch (pair.kind) {
    case Pair::Kind::video: return stepVideo(pair);
    case Pair::Kind::aac: {
        // Frames that lie wholly past the presented end are skipped, until one is kept or the
        // source runs out.
        FramePtr frame = pair.pcm->next();
        while (frame && !trimmedToEnd(pair, *frame)) frame = pair.pcm->next();
        // Shifted only after trimming, since trimmedToEnd compares against an end in source time.
        if (frame && frame->pts != AV_NOPTS_VALUE) frame->pts -= pair.offset;
        // A null frame tells the encoder that the sound is over. The drain below then collects the
        // packets it was still holding.
        pair.aac->send(frame.get());
        pair.finished = !frame;
        drainAudio(pair);
        return true;
    }
    case Pair::Kind::copy: {
        PacketPtr packet = pair.copy->next();
        if (!packet) {
            pair.finished = true;
            return true;
        }
        // Both stamps move by the same offset, which keeps the distance between decoding and
        // presentation.
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= pair.offset;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts -= pair.offset;
        writer_->write(pair.writerTrack, *packet);
        return true;
    }
    }
    return false;
}

// Returns false only while the feed has no frame ready, so that pump can sleep. At the end, the
// null frame flushes the encoder and the drain writes its remaining packets before the pair counts
// as finished.
bool Export::stepVideo(Pair& pair) {
    ScaledFeed::Item item = feed_->next();
    if (std::holds_alternative<ScaledFeed::Waiting>(item)) return false;
    if (std::holds_alternative<ScaledFeed::Finished>(item)) {
        encoder_->send(nullptr);
        drainVideo();
        pair.finished = true;
        return true;
    }
    FramePtr frame = std::move(std::get<FramePtr>(item));
    progress_->frameAt(static_cast<double>(frame->pts) * av_q2d(video_->timeBase));
    frame->pts -= pair.offset;
    // Recorded before sending, under the shifted stamp, because drainVideo looks packets up by
    // that stamp and the encoder may return them later and in another order.
    frameDurations_[frame->pts] = shownDuration(*frame);
    encoder_->send(frame.get());
    drainVideo();
    return true;
}

// Where the source's track stops showing (its edit list or the range may cut the last frame or
// sound short), in `base`; none when the file does not say.
std::optional<std::int64_t> Export::presentedEnd(const AVStream* stream, AVRational base) const {
    std::optional<std::int64_t> end;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        // A stream that states no start is taken to begin at 0.
        std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        end = av_rescale_q(start + stream->duration, stream->time_base, base);
    }
    if (r_.range) {
        // The range end is in source time, like the stream's own end, so the earlier of the two
        // can be taken directly. Callers that need session time subtract the offset themselves.
        auto rangeEnd = static_cast<std::int64_t>(std::llround((r_.range->start + r_.range->duration).count() / av_q2d(base)));
        end = end ? std::min(*end, rangeEnd) : rangeEnd;
    }
    return end;
}

void Export::findVideoEnd() {
    videoEnd_ = presentedEnd(videoOutput_->stream(), video_->timeBase);
    // Frames carry shifted stamps by the time they are compared with this value, so it is shifted
    // as well.
    if (videoEnd_) *videoEnd_ -= pairs_[static_cast<std::size_t>(videoTrack_)].offset;
}

// Sound past the source's end is cut off, as the source's edit list does not play it.
bool Export::trimmedToEnd(const Pair& pair, AVFrame& frame) const {
    const AVStream* stream = pair.pcm->stream();
    const AVRational samples{1, frame.sample_rate};
    auto end = presentedEnd(stream, samples);
    // Without a known end or a usable position there is nothing to cut by, and the frame is kept
    // whole.
    if (!end || frame.pts == AV_NOPTS_VALUE || frame.sample_rate <= 0) return true;
    std::int64_t first = av_rescale_q(frame.pts, stream->time_base, samples);
    // Counts the samples still to be heard. With the end at sample 48000, a frame of 1024 samples
    // starting at 47616 keeps 384; one starting at 48000 keeps none and is rejected.
    std::int64_t kept = *end - first;
    if (kept <= 0) return false;
    if (kept < frame.nb_samples) frame.nb_samples = static_cast<int>(kept);
    return true;
}

// Expects a stamp already shifted to session time. The decoder's duration comes first, then one
// nominal frame: 30 frames per second at 1/600 give 20 ticks.
std::int64_t Export::shownDuration(const AVFrame& frame) const {
    std::int64_t duration = frame.pkt_duration;
    if (duration <= 0 && video_->nominalFrameRate > 0)
        duration = std::max<std::int64_t>(1, std::llround(1.0 / (video_->nominalFrameRate * av_q2d(video_->timeBase))));
    // Shortens a frame that runs over the end: with 20 ticks at stamp 590 and an end of 600, 10
    // remain. A frame at or past the end keeps its length.
    if (videoEnd_ && frame.pts < *videoEnd_) duration = std::min(duration, *videoEnd_ - frame.pts);
    return std::max<std::int64_t>(duration, 1);
}

void Export::drainVideo() {
    const Pair& video = pairs_[static_cast<std::size_t>(videoTrack_)];
    while (PacketPtr packet = encoder_->receive()) {
        // A packet with no recorded stamp keeps the duration it came with. Erasing matched entries
        // limits the map to frames whose packets are still due.
        if (auto it = frameDurations_.find(packet->pts); it != frameDurations_.end()) {
            packet->duration = it->second;
            frameDurations_.erase(it);
        }
        writer_->write(video.writerTrack, *packet);
    }
}

void Export::drainAudio(Pair& pair) {
    while (PacketPtr packet = pair.aac->receive()) writer_->write(pair.writerTrack, *packet);
}

} // namespace

NativeVideoExporter::Result NativeVideoExporter::exportMovie(const Request& request, std::stop_token token) {
    Export run(request, std::move(token));
    return run.run();
}

// Registers a callback, so the render nodes are probed when the check is asked for, not here.
void NativeVideoExporter::installHardwareCheck() {
    HardwareEncoder::setCheck([] { return VaapiProbe::cachedRenderNode().has_value(); });
}

// Container bookkeeping that the muxer writes itself; copying it would write stale values.
MetadataItems NativeVideoExporter::movieLevelMetadata(MetadataItems items) {
    static const std::set<std::string> containerKeys = {"major_brand", "minor_version", "compatible_brands", "encoder"};
    std::erase_if(items, [](const auto& item) { return containerKeys.count(item.first) > 0; });
    return items;
}

HevcSettings NativeVideoExporter::encoderSettings(const Request& r, const ColourDescription& source, AVRational timeBase,
                                                  AVRational frameRate) {
    HevcSettings s;
    s.width = r.width;
    s.height = r.height;
    s.tenBit = r.tenBit.value_or(r.isHDR);
    // The HDR branch replaces only primaries, transfer and matrix; whatever else the source
    // description holds stays in force.
    s.colour = source;
    if (r.isHDR) {
        s.colour.primaries = AVCOL_PRI_BT2020;
        s.colour.transfer = AVCOL_TRC_ARIB_STD_B67;
        s.colour.matrix = AVCOL_SPC_BT2020_NCL;
    }
    if (const auto* q = std::get_if<Quality>(&r.rate)) {
        // NaN is tested first because std::clamp would hand it back unchanged: its comparisons
        // with both limits are false.
        double v = std::isnan(q->value) ? 0.0 : std::clamp(q->value, 0.0, 1.0);
        s.rate = HevcQuality{v};
    } else {
        s.rate = HevcBitRate{std::get<BitRate>(r.rate).bitsPerSecond};
    }
    s.timeBase = timeBase;
    s.frameRate = frameRate;
    s.x265Preset = r.x265Preset;
    return s;
}

// With a start of 2.0 s and frames of 0.04 s, a first frame at 2.02 s moves the start to 2.02. One
// at 2.10 s, or one before 2.0 s, leaves it at 2.0.
double NativeVideoExporter::sessionStart(double start, std::optional<double> firstFrame, double frameDuration) {
    if (!firstFrame) return start;
    double delta = *firstFrame - start;
    return delta > 0 && delta < frameDuration ? *firstFrame : start;
}

NativeVideoExporter::ProgressPercent::ProgressPercent(std::optional<Seconds> duration, std::function<void(double)> progress)
    : duration_(duration), progress_(std::move(progress)) {}

void NativeVideoExporter::ProgressPercent::frameAt(double seconds) {
    if (!duration_ || !(*duration_ > Seconds::zero()) || !progress_) return;
    double fraction = seconds / duration_->count();
    // Written as a negated comparison so that NaN also becomes 0, not just negative values.
    if (!(fraction >= 0)) fraction = 0;
    if (fraction > 1) fraction = 1;
    int percent = static_cast<int>(fraction * 100);
    // Progress only rises: a frame in the same percent, or an earlier one, reports nothing. Since
    // last_ begins at -1, 0 percent is reported too. Over 10 s, 0.05 s stays at 0 and 0.15 s
    // reaches 1.
    if (percent <= last_) return;
    last_ = percent;
    progress_(fraction);
}

} // namespace shrinkwell
