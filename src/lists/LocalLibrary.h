#pragma once
// The video files the user added from disk: adding files and folders, availability, probing, and
// their list kept in local-files.json. Lists the files; never writes, moves or deletes them.
#include "model/media/LocalFile.h"
#include "model/media/MediaItem.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"
#include "tools/Toolchain.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

// Main thread only, apart from the work it hands to its own worker threads: folder listing,
// attribute reads, existence checks and probes run there, and their results come back through the
// main queue.
class LocalLibrary {
public:
    // A folder root kept from the stored file. Nothing makes roots any more; they are kept, pruned
    // and written back.
    struct LocalRoot {
        std::string path;
        std::vector<std::uint8_t> bookmark;
        bool operator==(const LocalRoot&) const = default;
    };

    // The stored document.
    struct Contents {
        int version = 1;
        std::vector<LocalFile> files;
        std::vector<LocalRoot> roots;
    };

    using ToolchainProvider = std::function<std::optional<Toolchain>()>;
    // One probe of one file, on a worker thread; throws the tool's error or CancelledError.
    using Probe = std::function<ProbeResult(const std::filesystem::path& file, const Toolchain& tools,
                                            std::stop_token token)>;

    // Lower-case extensions that count as video inside a folder.
    static const std::set<std::string>& videoExtensions();
    static constexpr int probesPerBatch = 4;
    static constexpr std::chrono::seconds probeTimeLimit{90};
    // A file takes a kilobyte or two: hundreds of thousands fit, and a larger file is not one we wrote.
    static constexpr std::uint64_t maxFileBytes = std::uint64_t(512) << 20;
    inline static const std::string fileNotFound = "File not found";
    inline static const std::string noVideoStream = "No video stream found";
    inline static const std::string tookTooLong = "Reading the file took too long";
    // What a file the probing tool could not read shows instead of the tool's own words.
    static std::string unreadableVideo(const std::filesystem::path& file);

    // Discovers the external tools anew on every call; nothing when one is missing.
    static std::optional<Toolchain> discoverTools();
    // ffprobe through MediaProbe.
    static ProbeResult runMediaProbe(const std::filesystem::path& file, const Toolchain& tools, std::stop_token token);

    // Loads `path` (a document that does not load counts as empty) and starts nothing.
    LocalLibrary(std::filesystem::path path, MainQueue& main, ToolchainProvider toolchain = discoverTools,
                 Probe probe = runMediaProbe);
    ~LocalLibrary();
    LocalLibrary(const LocalLibrary&) = delete;
    LocalLibrary& operator=(const LocalLibrary&) = delete;

    const std::vector<LocalFile>& files() const { return files_; }
    const std::vector<MediaItem>& items() const { return items_; } // one per file, same order
    int probingCount() const { return probingCount_; }
    // Additions started and not yet over (what they found listed, what they refused told).
    int addingCount() const { return addingCount_; }
    const std::vector<LocalRoot>& roots() const { return roots_; }
    const std::filesystem::path& path() const { return path_; }

    Signal<> filesChanged; // files and items
    Signal<> probingCountChanged;
    // The sentences of what one addition refused (refusal() below), in the order given.
    Signal<const std::vector<std::string>&> refused;

    // Folders whose contents are never added: our storage folder always, and whatever the caller
    // names here (the output root). Taken when an addition starts.
    void setExcludedFolders(std::vector<std::filesystem::path> folders);

    // Adds files and folders in the background; returns how many were given, at once.
    std::size_t add(std::vector<std::filesystem::path> paths);
    void remove(const std::set<std::string>& paths);
    // Makes the files pending again and probes what is pending.
    void retry(const std::set<std::string>& paths);
    // Checks in the background which files still exist.
    void refreshAvailability();

    // Folder identities (device and inode) whose contents an expansion leaves out.
    using Exclusions = std::set<std::pair<std::uint64_t, std::uint64_t>>;
    static Exclusions exclusionsOf(const std::vector<std::filesystem::path>& folders);
    // The files one given path stands for: a file itself; a folder's video files (hidden entries,
    // packages, excluded folders inside it and links to folders left out) in plain path order; else
    // nothing. A path inside an excluded folder is refused before it is expanded.
    // What a folder held besides videos, which its listing leaves out.
    struct LeftOut {
        std::size_t photos = 0;
        std::size_t others = 0;
    };
    static std::vector<std::filesystem::path> expand(const std::filesystem::path& path, const Exclusions& excluded,
                                                     LeftOut* leftOut = nullptr);
    // The sentence that names what an added folder held besides videos; none when it held nothing else.
    static std::optional<std::string> leftOutSentence(const std::filesystem::path& folder, const LeftOut& leftOut);
    // Why a path the user gave is not listed, as a sentence: a file or folder inside an excluded folder;
    // a pipe, a device or a socket; a photo (by its first bytes or its name); a file whose name is no
    // video's. None otherwise, also for a path where nothing is.
    static std::optional<std::string> refusal(const std::filesystem::path& path, const Exclusions& excluded);
    // New records with size and dates read now; unreadable attributes give size 0 and no dates.
    static std::vector<LocalFile> describe(const std::vector<std::filesystem::path>& paths, TimePoint now);

private:
    struct ProbeBatch;
    struct Answer {
        std::string path;
        std::optional<ProbeResult> result;
        std::optional<std::string> problem;
    };

    void setFiles(std::vector<LocalFile> files);
    void insert(std::vector<LocalFile> added);
    void save();
    void applyAvailability(const std::vector<std::string>& checked, const std::set<std::string>& existing);
    void probeMissing();
    void startProbe(const std::shared_ptr<ProbeBatch>& batch);
    void applyAnswer(const std::shared_ptr<ProbeBatch>& batch, Answer answer);
    void setProbingCount(int count);

    std::filesystem::path path_;
    MainQueue& main_; // the probes' time limits, which touch only their own probe
    ToolchainProvider toolchain_;
    Probe probe_;
    std::vector<LocalFile> files_;
    std::vector<MediaItem> items_;
    int probingCount_ = 0;
    int addingCount_ = 0;
    std::vector<LocalRoot> roots_;
    std::vector<std::filesystem::path> excludedFolders_;
    MainQueueAnchor<LocalLibrary> anchor_;
    TaskPool workers_; // last: destroyed first, so no worker outlives the fields it reads
};

// {"path": ..., "bookmark": <Base64>}; both required.
void to_json(Json& j, const LocalLibrary::LocalRoot& root);
void from_json(const Json& j, LocalLibrary::LocalRoot& root);

} // namespace shrinkwell
