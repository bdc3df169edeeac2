// Apple timed-metadata tracks put back into an x265 copy with MP4Box.
#include "video/transcode/TimedMetadataMuxer.h"

#include "runtime/AtomicFile.h"
#include "runtime/MadePaths.h"
#include "runtime/Paths.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Text.h"
#include "runtime/Uuid.h"
#include "runtime/WorkFolder.h"
#include "tools/Shell.h"
#include "platform/mp4/MovieStructure.h"
#include "video/transcode/TimedMetadataPlan.h"
#include "video/transcode/TranscodeError.h"
#include "video/transcode/VideoKindRules.h"

#include <map>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// The result points into `tracks`, so it is valid only while that vector is neither changed nor
// replaced.
const MovieTrack* firstVideo(const std::vector<MovieTrack>& tracks) {
    for (const auto& t : tracks)
        if (t.handlerType == "vide") return &t;
    return nullptr;
}

// A work folder beside the copy, so moves in and out of it never cross file systems.
fs::path beside(const fs::path& file) { return fs::absolute(file).parent_path(); }

// MP4Box reads "#" and ":" in a file name as its own syntax, and the scratch folder sits in the
// user's folder, whose name may hold them ("Videos 12:30"). Its files are named through a link to
// it from our private work folder instead; the link goes when this does.
class ScratchAlias {
public:
    // The random part of the link's name keeps two assemblies running at once from taking the same
    // link. If the link cannot be made the constructor throws.
    explicit ScratchAlias(const fs::path& scratch) : scratch_(fs::absolute(scratch)) {
        link_ = WorkFolder::ensure() / ("mp4box-" + makeUuid());
        std::error_code ec;
        fs::create_directory_symlink(scratch_, link_, ec);
        if (ec) throwFileError("link", scratch_, ec.value());
    }
    ~ScratchAlias() {
        std::error_code ignored;
        // Removing a symlink deletes the link alone; the scratch folder and its files stay.
        fs::remove(link_, ignored);
    }
    // A copy's destructor would delete the link while the other object still hands out paths
    // through it.
    ScratchAlias(const ScratchAlias&) = delete;
    ScratchAlias& operator=(const ScratchAlias&) = delete;

    // A file in the scratch folder by way of the link; any other path as it is.
    fs::path operator()(const fs::path& file) const {
        const auto absolute = fs::absolute(file);
        // Only files directly in the scratch folder are renamed: "/v/12:30/s/encoded.mov" with
        // scratch "/v/12:30/s" becomes link_ / "encoded.mov". The folders are compared as written,
        // so a file in a subfolder keeps its own path.
        return absolute.parent_path() == scratch_ ? link_ / absolute.filename() : file;
    }

private:
    fs::path scratch_, link_;
};

void moveFile(const fs::path& from, const fs::path& to) {
    MadePaths::noteRemade(to, from); // a new file takes a work item's name
    std::error_code ec;
    // A rename replaces a file already at `to` and does not fall back to copying, so both paths
    // must be on one file system.
    fs::rename(from, to, ec);
    if (ec) throwFileError("move", from, ec.value());
}

} // namespace

// Works in two passes, because a reference may point to a track that comes later in the list: the
// first indexes the tracks by ID, the second looks up each reference.
std::vector<std::string> TimedMetadataMuxer::referenceProblems(const std::vector<MovieTrack>& tracks) {
    std::map<std::int64_t, const MovieTrack*> byID;
    // With a duplicate ID, the first track keeps the entry.
    for (const auto& t : tracks) byID.try_emplace(t.trackID, &t);
    std::vector<std::string> problems;
    for (const auto& t : tracks) {
        for (const auto& [type, ids] : t.references) { // std::map: ascending text order
            for (auto id : ids) {
                auto target = byID.find(id);
                std::string head = "track " + std::to_string(t.trackID) + " " + type;
                // With tracks 1 to 3 present, a "cdsc" reference from track 3 to 9 gives "track 3
                // cdsc → missing track 9". A missing target counts against a track of whatever
                // type; a target that is not video counts only against "mebx" tracks.
                if (target == byID.end()) problems.push_back(head + " → missing track " + std::to_string(id));
                else if (t.sampleEntryType == "mebx" && target->second->handlerType != "vide")
                    problems.push_back(head + " → non-video track " + std::to_string(id));
            }
        }
    }
    return problems;
}

// Assembles, reads the result back and corrects it, so MP4Box may build `destination` up to three
// times: once as asked, again if the video timescale changed, and a last time without `carrying`
// if references broke. Each file name passes through the scratch alias first.
TimedMetadataMuxer::Carried TimedMetadataMuxer::mux(const fs::path& encodedFile, const fs::path& source,
                                                    const std::vector<MovieTrack>& carrying,
                                                    const std::vector<MovieTrack>& auxiliary, KeepsDolbyVision dolbyVision,
                                                    const fs::path& destination, const fs::path& scratch,
                                                    std::stop_token token) const {
    if (!tools.mp4box) throw TranscodeError::mp4boxMissing(Shell::toolFolderShipsTools());
    const std::string extension = Paths::extension(source.filename().string());
    // The original is reached through a link with a fixed base name, so only its extension comes
    // from the user's file name: "Trip #2.mp4" becomes "source.mp4", and a name without an
    // extension "source.mov".
    fs::path link = scratch / ("source." + (extension.empty() ? std::string("mov") : extension));
    std::error_code ec;
    // Creating a symlink fails when the name is taken, so a leftover goes first. An error here is
    // ignored because the next call reports whatever still stands in the way.
    fs::remove(link, ec);
    // A relative target would be resolved from the scratch folder, not from the working directory,
    // hence the absolute path.
    fs::create_symlink(fs::absolute(source), link, ec);
    if (ec) throwFileError("link", source, ec.value());
    struct RemoveLink {
        fs::path path;
        // Runs on every way out, exceptions included, and deletes the link, not the original it
        // points to.
        ~RemoveLink() {
            std::error_code e;
            fs::remove(path, e);
        }
    } removeLink{link};

    const ScratchAlias named(scratch);
    fs::path encoded = named(encodedFile);
    const fs::path original = named(link);
    const fs::path assembled = named(destination);
    for (const auto& path : {encoded, original, assembled}) {
        auto text = path.string();
        // The alias covers only files directly in the scratch folder. A destination elsewhere
        // keeps its own path, and the extension is still the user's, so either can bring in a
        // character that MP4Box would read as syntax.
        if (text.find_first_of("#:") != std::string::npos)
            throw TranscodeError::muxFailed("unsupported characters in the working path " + text);
    }
    Shell::RunOptions options;
    options.qualityOfService = config.qualityOfService;
    auto encodedTracks = MovieStructure::tracks(encoded);

    // Captures `encoded` and `encodedTracks` by reference, so a call after the remux uses the new
    // file and its track IDs. Tracks are added in the order video, auxiliary, sound, metadata.
    auto assemble = [&](const std::vector<MovieTrack>& metadata) {
        const MovieTrack* video = firstVideo(encodedTracks);
        if (!video) throw TranscodeError::muxFailed("the encoded file has no video track");
        std::error_code e;
        // The existence check after the run would otherwise accept the file of an earlier
        // assembly.
        fs::remove(destination, e);
        // For video track 1 the argument is "<encoded>#trackID=1", followed by ":dvp=8.hlg2100"
        // when Dolby Vision is kept.
        std::vector<std::string> args{"-noprog", "-add",
                                      encoded.string() + "#trackID=" + std::to_string(video->trackID) +
                                          (dolbyVision == KeepsDolbyVision::yes ? ":dvp=8.hlg2100" : "")};
        for (const auto& t : auxiliary)
            args.insert(args.end(), {"-add", original.string() + "#trackID=" + std::to_string(t.trackID)});
        // Sound comes from the encode, not from the original; other tracks of the encoded file,
        // apart from its first video, are left behind.
        for (const auto& t : encodedTracks)
            if (t.handlerType == "soun") args.insert(args.end(), {"-add", encoded.string() + "#trackID=" + std::to_string(t.trackID)});
        // keep_refs asks MP4Box to retain the references of the imported track, which are read
        // back and checked once the assembly is final.
        for (const auto& t : metadata)
            args.insert(args.end(), {"-add", original.string() + "#trackID=" + std::to_string(t.trackID) + ":keep_refs"});
        args.insert(args.end(), {"-new", assembled.string()});
        auto run = Shell::run(*tools.mp4box, args, options, token);
        // Exit code 0 is not enough: a run that leaves no file counts as failed too.
        if (run.exitCode != 0 || !fs::exists(destination)) throw TranscodeError::muxFailed(run.errorText());
        // Each assembly starts from a new file, so the depth links have to be made again each
        // time.
        linkAuxiliary(assembled, auxiliary.size(), *tools.mp4box, token);
    };

    assemble(carrying);
    auto assembledTracks = MovieStructure::tracks(destination);
    const MovieTrack* assembledVideo = firstVideo(assembledTracks);
    const MovieTrack* encodedVideo = firstVideo(encodedTracks);
    // Stays 0 when the result has no video track, which skips the timescale correction.
    std::int64_t timescale = assembledVideo ? assembledVideo->timescale : 0;
    if (timescale > 0 && encodedVideo && timescale != encodedVideo->timescale) {
        // MP4Box kept a different video timescale than the encode: remux the encode to it and
        // assemble again, so the carried tracks' times line up with the frames.
        fs::path remux = scratch / ("encoded-" + std::to_string(timescale) + ".mov");
        // If the encode has timescale 24000 and the assembled video 600, this writes
        // "encoded-600.mov" with timescale 600. All streams are copied, not encoded again.
        auto run = Shell::run(tools.ffmpeg,
                              {"-hide_banner", "-nostdin", "-v", "error", "-y", "-i", encoded.string(), "-map", "0", "-c",
                               "copy", "-video_track_timescale", std::to_string(timescale), remux.string()},
                              options, token);
        if (run.exitCode != 0)
            throw TranscodeError::muxFailed("could not set video timescale " + std::to_string(timescale) + ": " +
                                            run.errorText());
        // The path and the track list must change together, as `assemble` takes IDs from one to
        // address the other. `encodedVideo` points into the old list and must not be used after
        // this.
        encoded = named(remux);
        encodedTracks = MovieStructure::tracks(encoded);
        assemble(carrying);
    }
    // With nothing carried there are no references to check and no keys to report.
    if (carrying.empty()) return {};
    auto problems = referenceProblems(MovieStructure::tracks(destination));
    if (problems.empty()) return {TimedMetadataPlan::keys(carrying), {}};
    // One broken reference drops the whole `carrying` list, not just the track concerned. The keys
    // come back empty, so the caller does not expect these tracks in the copy.
    assemble({});
    return {{}, {"Apple timed metadata not kept (" + TimedMetadataPlan::titles(carrying) +
                 "): its track references could not be preserved (" + joined(problems, "; ") + ")"}};
}

// The encode moves into a scratch folder, is muxed there, and the result takes over its old name.
// When `mux` throws, nothing is left at `encoded`.
TimedMetadataMuxer::Carried TimedMetadataMuxer::carry(const fs::path& encoded, const fs::path& source,
                                                      const std::vector<MovieTrack>& sourceTracks,
                                                      const TranscodeProgressHandler& onProgress,
                                                      std::stop_token token) const {
    auto plan = TimedMetadataPlan::make(sourceTracks);
    Carried result{{}, plan.notes};
    const auto assembled = plan.assembled();
    // With nothing to add, the encoded file is not touched and no progress is reported.
    if (assembled.empty()) return result;
    if (!tools.mp4box) {
        // The copy's validation then finds the other tracks missing.
        if (!plan.carried.empty())
            result.notes.push_back("Apple timed metadata not kept (" + TimedMetadataPlan::titles(plan.carried) +
                                   "): MP4Box was not found");
        return result;
    }
    reportProgress(onProgress, plan.carried.empty() ? "Copying the original's other tracks" : "Copying Apple timed metadata", 1.0);
    ScratchFolder scratch(beside(encoded), "Pressbloom-mebx-");
    fs::path moved = scratch / "encoded.mov";
    moveFile(encoded, moved);
    // The empty auxiliary list means that no depth tracks are added or linked on this path, and no
    // Dolby Vision option is set.
    auto muxed = mux(moved, source, assembled, {}, KeepsDolbyVision::no, scratch / "muxed.mov", scratch.path(), token);
    moveFile(scratch / "muxed.mov", encoded);
    result.keys = std::move(muxed.keys);
    result.notes.insert(result.notes.end(), muxed.notes.begin(), muxed.notes.end());
    return result;
}

// `count` only tells whether there is anything to link. The IDs are read from the assembled movie,
// because its tracks need not have the numbers they had in the original.
void TimedMetadataMuxer::linkAuxiliary(const fs::path& movie, std::size_t count, const fs::path& mp4box,
                                       std::stop_token token) const {
    if (count == 0) return;
    auto tracks = MovieStructure::tracks(movie);
    const MovieTrack* video = firstVideo(tracks);
    if (!video) return;
    Shell::RunOptions options;
    options.qualityOfService = config.qualityOfService;
    for (const auto& depth : CinematicStructure::auxiliaryTracks(tracks)) {
        // Each depth track takes its own MP4Box run, which changes the movie in place. Video 1 and
        // depth track 2 give "1:vmap:2".
        auto run = Shell::run(mp4box,
                              {"-noprog", "-ref", std::to_string(video->trackID) + ":vmap:" + std::to_string(depth.trackID),
                               movie.string()},
                              options, token);
        if (run.exitCode != 0) throw TranscodeError::muxFailed("could not link the depth track: " + run.errorText());
    }
}

// Takes the same path as `carry` but hands `mux` the depth tracks as auxiliary ones and, of the
// plan, only the carried timed metadata. The check for MP4Box comes before the move, so a missing
// tool leaves `encoded` where it was.
TimedMetadataMuxer::Carried TimedMetadataMuxer::assembleCinematic(const fs::path& encoded, const fs::path& source,
                                                                  KeepsDolbyVision dolbyVision, std::stop_token token) const {
    if (!tools.mp4box) throw TranscodeError::mp4boxMissing(Shell::toolFolderShipsTools());
    ScratchFolder scratch(beside(encoded), "Shrinkwell-Cinematic-");
    // Read before the encode is moved, so an original that cannot be read also leaves `encoded` in
    // place.
    auto sourceTracks = MovieStructure::tracks(source);
    auto plan = TimedMetadataPlan::make(sourceTracks);
    fs::path moved = scratch / "encoded.mov";
    moveFile(encoded, moved);
    auto muxed = mux(moved, source, plan.carried, CinematicStructure::auxiliaryTracks(sourceTracks), dolbyVision,
                     scratch / "muxed.mov", scratch.path(), token);
    moveFile(scratch / "muxed.mov", encoded);
    // The plan's notes come first, then those of the assembly.
    Carried result{std::move(muxed.keys), plan.notes};
    result.notes.insert(result.notes.end(), muxed.notes.begin(), muxed.notes.end());
    return result;
}

} // namespace shrinkwell
