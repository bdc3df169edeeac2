#pragma once
// Imports files and folders into the open photo library on a worker, the way the library program's
// import does (same plan: regular files only, links to folders skipped, content already in the
// library left out), and publishes its progress and a summary for the import window.
#include "platform/photos/PhotoLibrary.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

class PhotoImport {
public:
    enum class Phase { idle, reading, importing, finished };
    struct Progress {
        std::size_t done = 0;
        std::size_t total = 0;
        std::filesystem::path current; // the file being read or imported; empty between files
        bool operator==(const Progress&) const = default;
    };
    struct Summary {
        std::size_t imported = 0;
        std::size_t toImport = 0;  // items the plan held after leaving out what was in
        std::size_t alreadyIn = 0; // items whose content the library already had
        std::vector<std::string> skipped; // one sentence per file left out
        bool cancelled = false;
        std::optional<std::string> error;
    };
    using LibrarySource = std::function<std::shared_ptr<photos::PhotoLibrary>()>;

    // `library` gives the library to import into when an import starts (the shared one by default).
    explicit PhotoImport(MainQueue& main, LibrarySource library = {});
    ~PhotoImport();
    PhotoImport(const PhotoImport&) = delete;
    PhotoImport& operator=(const PhotoImport&) = delete;

    // Starts an import unless one runs; what it can tell at once (no library, nothing chosen) ends it.
    void start(std::vector<std::filesystem::path> paths);
    // Stops after the batch that is being written: what was imported stays, nothing is half-imported.
    void cancel();

    Phase phase() const { return phase_; }
    bool isRunning() const { return phase_ == Phase::reading || phase_ == Phase::importing; }
    bool cancelRequested() const { return cancelRequested_; }
    const Progress& progress() const { return progress_; }
    const Summary& summary() const { return summary_; }
    Signal<> changed; // phase, progress or summary

    // "Reading 3 of 40 files…", "Importing 3 of 38…", "Cancelling…".
    std::string progressText() const;
    double progressFraction() const;
    // The finished import's title and sentences; the skipped files are listed apart.
    std::string summaryTitle() const;
    std::string summaryText() const;

    // Items imported in one change: small, so progress and Cancel answer quickly.
    static constexpr std::size_t batchSize = 4;

private:
    struct Reporter;
    void finish(Summary summary);

    LibrarySource library_;
    Phase phase_ = Phase::idle;
    bool cancelRequested_ = false;
    Progress progress_;
    Summary summary_;
    MainQueueAnchor<PhotoImport> anchor_;
    // Of the import at work. Its own, not the pool's: an import cancelled before its thread took it
    // still runs, to say it was cancelled.
    std::stop_source stop_;
    // Its thread is started by the pools' starter: the window's thread never starts or joins one.
    // Last, so an import ends before what it reports to goes.
    TaskPool worker_{1, "Shrinkwell.impt"};
};

} // namespace shrinkwell
