#pragma once
// Probes, six at a time in the background, the library videos that the resolution filter shows and
// that have no stream facts yet; each result goes into its candidate and into the scan cache. A
// video ffprobe could not read is remembered there with its date and not probed again until it
// changes.
#include "model/media/ProbeResult.h"
#include "model/media/VideoCandidate.h"
#include "model/settings/SettingsEnums.h"
#include "platform/photos/Asset.h"
#include "runtime/Dates.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"
#include "tools/Toolchain.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

class AppModel;
class ScanController;

class VideoProber {
public:
    // What the prober reads besides the model; every closure runs on a worker thread.
    struct Services {
        // The assets of these identifiers, in one request; those gone have no entry.
        std::function<std::map<std::string, photos::Asset>(const std::vector<std::string>&)> assets;
        // The file of the video's original when it is on this computer; never downloads.
        std::function<std::optional<std::filesystem::path>(const photos::Asset&)> localFile;
        // Runs ffprobe on the file; throws when it cannot.
        std::function<ProbeResult(const std::filesystem::path&, const Toolchain&, std::stop_token)> probe;

        // The shared photo library and ffprobe.
        static Services live();
    };
    // A video to probe: its position in the candidates when the list was made, and what it was then.
    struct WorkItem {
        std::size_t index = 0;
        std::string id;
        std::optional<TimePoint> modified;
        bool operator==(const WorkItem&) const = default;
    };

    static constexpr int maxInFlight = 6;
    // The scan cache is written after this many results, and once at the end.
    static constexpr int resultsPerSave = 50;

    VideoProber(AppModel& model, ScanController& scan, MainQueue& main, Services services);
    ~VideoProber();
    VideoProber(const VideoProber&) = delete;
    VideoProber& operator=(const VideoProber&) = delete;

    // --- State (main thread); stateChanged fires when probing starts or ends
    bool isRunning() const { return static_cast<bool>(current_); }
    int done() const { return done_; }
    int total() const { return total_; }
    Signal<> stateChanged;

    // Starts probing unless it runs, the tools are missing, access is not full or nothing needs it.
    void start();
    // Starts no further probe; those in flight end unheard, then the scan is saved.
    void cancel();

    // The candidates without stream facts that the filter shows, in order. Videos above full HD
    // count only from `minLongestSide` on; a video without a size never.
    static std::vector<WorkItem> workList(const std::vector<VideoCandidate>& candidates, ResolutionFilter filter,
                                          std::int64_t minLongestSide);

private:
    struct Run;
    // How one probe ended.
    struct Outcome {
        std::optional<ProbeResult> probe;
        bool failed = false; // ffprobe ran on the file and could not read it
    };
    void fetched(const std::shared_ptr<Run>& run, std::map<std::string, photos::Asset> assets,
                 const std::set<std::string>& failedBefore);
    void addNext(const std::shared_ptr<Run>& run);
    void finished(const std::shared_ptr<Run>& run, const WorkItem& item, const Outcome& outcome);
    void store(Run& run, const WorkItem& item, const ProbeResult& probe);
    void end(const std::shared_ptr<Run>& run);

    AppModel& model_;
    ScanController& scan_;
    Services services_;
    std::shared_ptr<Run> current_;
    int done_ = 0;
    int total_ = 0;

    MainQueueAnchor<VideoProber> anchor_;
    TaskPool workers_{maxInFlight, "Swell.probe"};
};

} // namespace shrinkwell
