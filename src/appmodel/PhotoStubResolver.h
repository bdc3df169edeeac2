#pragma once
// Reads the sizes and details of photos that a scan knows only as stubs, 500 at a time on a worker,
// and merges them into the model's photo index as they come: rows that stay visible are updated in
// place, progress is published at most twice a second and the scan cache saved every minute.
// Main thread only, apart from the worker that calls the library.
#include "model/photos/PhotoCandidate.h"
#include "model/photos/PhotoScanPlan.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace shrinkwell {

class AppModel;

class PhotoStubResolver {
public:
    // One stub and what the library made of it (none: the photo is gone or has no resources).
    struct Resolved {
        PhotoStub stub;
        std::optional<PhotoCandidate> photo;
    };

    // Steps of the model's other parts that a pass takes; each does nothing until its owner sets it.
    struct Steps {
        std::function<void(bool)> setPhotoScanComplete = [](bool) {};
        std::function<PhotoScanPlan::SetAside()> skippedPhotos = [] { return PhotoScanPlan::SetAside{}; };
        std::function<void(PhotoScanPlan::SetAside)> setSkippedPhotos = [](PhotoScanPlan::SetAside) {};
        // Saves the scan cache in the background, then runs its argument on the main thread.
        std::function<void(std::function<void()>)> saveScan = [](std::function<void()> done) {
            if (done) done();
        };
        std::function<void()> measurePhotosIfNeeded = [] {};
    };

    static constexpr std::size_t batchSize = 500;
    static constexpr std::chrono::milliseconds publishPause{500};
    static constexpr std::chrono::seconds savePause{60};

    PhotoStubResolver(AppModel& model, MainQueue& main);
    ~PhotoStubResolver();
    PhotoStubResolver(const PhotoStubResolver&) = delete;
    PhotoStubResolver& operator=(const PhotoStubResolver&) = delete;

    Steps steps;

    // Published state (main thread): whether a pass runs, and how many of its stubs were read.
    bool isRunning() const { return running_; }
    int done() const { return done_; }
    int total() const { return total_; }
    Signal<> changed;

    // Queues stubs behind those already queued; a running pass picks them up. Without stubs and
    // without a pass, finishes at once.
    void enqueue(std::vector<PhotoStub> stubs);
    // Drops the pass under way, its results in flight and the stubs it still had; nothing finishes.
    void cancel();
    // Merges resolved photos into the index; photos that are not listed leave it and are set aside.
    void apply(const std::vector<Resolved>& resolved);
    enum class Outcome : bool { nothingResolved, someResolved };
    void finish(Outcome outcome);

private:
    void nextBatch();
    void batchResolved(std::uint64_t pass, std::size_t end, std::vector<Resolved> resolved);
    void publish(std::size_t end);
    void armPublishPause();
    void armSavePause();
    void endPass();

    AppModel& model_;
    std::vector<PhotoStub> pending_;
    std::size_t next_ = 0; // first stub of pending_ not yet resolved
    bool running_ = false;
    // Counts passes, so results and timers of a cancelled pass do nothing.
    std::uint64_t pass_ = 0;
    std::vector<Resolved> buffer_;
    // Each pause is armed again after its publication or save; a stale timer finds another count.
    std::uint64_t publishTimer_ = 0;
    std::uint64_t saveTimer_ = 0;
    bool publishDue_ = false;
    bool saveDue_ = false;
    int done_ = 0;
    int total_ = 0;
    MainQueueAnchor<PhotoStubResolver> anchor_;
    // One batch in flight at a time; a cancelled one finishes here unheard.
    TaskPool worker_{1, "Shrinkwell.size"};
};

} // namespace shrinkwell
