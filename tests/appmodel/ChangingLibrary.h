/*
 * Drives a real AppModel against a photo library held in memory, with a manual main queue and
 * faked scan state. ChangingLibrary hands out access functions that read its answers under one
 * mutex, as the model's workers call them from other threads. FakeScan supplies the state and
 * steps that the library follower and the photo resolver share. LibraryModel joins these and
 * counts the list's events. A test sets the answers, starts a refresh and pumps the main queue
 * until it settles; the gate can hold a resolution halfway.
 */
#pragma once
// A photo library in memory for driving the application model's change tracking and photo
// resolution, and a stand-in for the library scan's state that those parts read and write.
#include "AppModelTestSupport.h"
#include "LibraryModelHarness.h"
#include "PumpMainQueue.h"
#include "appmodel/AppModel.h"

#include <condition_variable>
#include <mutex>

namespace shrinkwell::test {

// The default date is fixed, so two stubs with the same id also have the same modification date
// unless a test passes another.
inline PhotoStub stubAt(std::string id, std::optional<TimePoint> modified = TimePoint(std::chrono::seconds(1'700'000'000)),
                           std::string uti = "public.jpeg", std::int64_t width = 4000, std::int64_t height = 3000) {
    PhotoStub stub;
    stub.id = std::move(id);
    stub.uniformTypeIdentifier = std::move(uti);
    stub.pixelWidth = width;
    stub.pixelHeight = height;
    stub.modificationDate = modified;
    return stub;
}

// What the library makes of a stub: a JPEG of the given size, listed from 200,000 bytes.
inline PhotoCandidate resolvedPhoto(const PhotoStub& stub, std::int64_t size = 5'000'000) {
    // Starts from the placeholder the list would show and clears its pending mark, so what came
    // from the stub is the same before and after resolving.
    PhotoCandidate photo = PhotoCandidate::pending(stub);
    photo.isPending.reset();
    photo.filename = stub.id + ".JPG";
    photo.sizeBytes = size;
    return photo;
}

inline VideoCandidate libraryVideo(std::string id, std::int64_t size, std::optional<TimePoint> modified) {
    VideoCandidate video;
    video.id = std::move(id);
    // Built from the stored id, since the parameter has been moved from by now.
    video.filename = video.id + ".MOV";
    video.pixelWidth = 3840;
    video.pixelHeight = 2160;
    video.duration = Seconds{10};
    video.sizeBytes = size;
    video.modificationDate = modified;
    return video;
}

// The functions from access() capture this object, so it must outlive the model that uses them.
// Once workers may be running, change the public answers through edit().
class ChangingLibrary {
    mutable std::mutex mutex_;
    // Returns by value, so the caller gets a copy made under the lock. The mutex is not recursive:
    // the work must not call another member that locks.
    template <typename Work>
    auto locked(Work work) const {
        std::lock_guard lock(mutex_);
        return work();
    }

public:
    // Answers of the library; read under the lock by the model's workers.
    std::optional<std::string> currentToken = "t2";
    std::optional<PhotoLibraryAccess::Changes> changes = PhotoLibraryAccess::Changes{}; // none: token rejected
    PhotoLibraryAccess::Present present;
    std::map<int, int> yearTotals{{2023, 1}};
    std::map<std::string, std::optional<PhotoCandidate>> resolved; // by id; missing ids resolve to a 5 MB JPEG
    // What a full scan finds.
    std::vector<VideoCandidate> videos;
    std::vector<PhotoStub> stubs;

    std::vector<std::size_t> batches() const { return locked([&] { return batches_; }); }
    int changesCalls() const { return locked([&] { return changesCalls_; }); }
    int photoScans() const { return locked([&] { return photoScans_; }); }
    int releases() const { return locked([&] { return releases_; }); }
    // From now on every resolving call waits for a permit.
    void gate() { locked([&] { gated_ = true; }); }
    // Permits add up and each resolving call spends one while the gate is closed: after allow(2)
    // two calls pass and a third waits.
    void allow(int calls = 1) {
        locked([&] { permits_ += calls; });
        wake_.notify_all();
    }
    void ungate() {
        locked([&] { gated_ = false; });
        wake_.notify_all();
    }
    int waiting() const { return locked([&] { return waiting_; }); }
    // The library tells its observer that something changed, as it does from its own threads.
    void notify() {
        // Copies the observer out and calls it without the lock, because it may ask the library
        // something at once, which would lock the same mutex again.
        auto observer = locked([&] { return observer_; });
        if (observer) observer();
    }

    template <typename Change>
    void edit(Change change) {
        // The change must set the fields directly; calling batches() or another locking member
        // from it would deadlock.
        locked([&] { change(*this); });
    }

    PhotoLibraryAccess access() {
        PhotoLibraryAccess access;
        access.isAuthorized = [] { return true; };
        access.changeToken = [this] { return locked([&] { return currentToken; }); };
        access.changes = [this](const std::string&) {
            return locked([&] {
                ++changesCalls_;
                return changes;
            });
        };
        access.lookup = [this](const std::vector<std::string>&, int) { return locked([&] { return present; }); };
        access.photoYearTotals = [this] { return locked([&] { return yearTotals; }); };
        // Not wrapped in locked(), as resolve() takes the lock itself and has to give it up while
        // waiting at the gate.
        access.resolvePhotos = [this](const std::vector<PhotoStub>& stubs) { return resolve(stubs); };
        access.releaseScan = [this] { locked([&] { ++releases_; }); };
        access.videoCandidates = [this](int, const PhotoLibraryAccess::Progress&) { return locked([&] { return videos; }); };
        access.photoScan = [this](const PhotoLibraryAccess::Progress&) {
            return locked([&] {
                ++photoScans_;
                return PhotoLibraryAccess::Scan{stubs, yearTotals};
            });
        };
        // Keeps one observer, the last one given. The returned handle only fills the place of a
        // real one; releasing it leaves the observer set.
        access.observe = [this](std::function<void()> onChange) -> std::shared_ptr<void> {
            locked([&] { observer_ = std::move(onChange); });
            return std::make_shared<int>(0);
        };
        return access;
    }

private:
    std::vector<std::optional<PhotoCandidate>> resolve(const std::vector<PhotoStub>& stubs) {
        std::unique_lock lock(mutex_);
        ++waiting_;
        // The lock is released only while a call really waits, so waiting() never counts calls
        // that pass straight through. After 60 seconds a call goes on without a permit, so a gate
        // left closed delays a test but does not hang it.
        wake_.wait_for(lock, std::chrono::seconds(60), [&] { return !gated_ || permits_ > 0; });
        --waiting_;
        if (gated_ && permits_ > 0) --permits_;
        // Recorded after the gate, so batches() lists the calls that were let through, not those
        // still held.
        batches_.push_back(stubs.size());
        std::vector<std::optional<PhotoCandidate>> out;
        for (const auto& stub : stubs) {
            // Gives one answer per stub, in the same order. An id listed with an empty value stays
            // unresolved, whereas an id that is not listed gets the default JPEG.
            auto known = resolved.find(stub.id);
            out.push_back(known != resolved.end() ? known->second : std::optional(resolvedPhoto(stub)));
        }
        return out;
    }

    std::condition_variable wake_;
    bool gated_ = false;
    int permits_ = 0;
    int waiting_ = 0;
    std::vector<std::size_t> batches_;
    int changesCalls_ = 0;
    int photoScans_ = 0;
    int releases_ = 0;
    std::function<void()> observer_;
};

// The library scan's state and operations as the change tracking and the resolution see them.
struct FakeScan {
    bool hasLibrary = true;
    bool scanning = false;
    bool photosScanned = true;
    bool photoScanComplete = true;
    std::optional<std::string> token = "t1";
    PhotoScanPlan::SetAside skipped;
    int backgroundScans = 0;
    int scheduledSaves = 0;
    int saves = 0;
    int albumRefreshes = 0;
    int profilings = 0;
    int measurings = 0;

    // The steps capture this object, so it must stay in place for as long as the model may call
    // them.
    void wire(AppModel& model) {
        auto& follow = model.libraryFollower().steps;
        follow.hasLibrary = [this] { return hasLibrary; };
        follow.isScanning = [this] { return scanning; };
        follow.photosScanned = [this] { return photosScanned; };
        follow.photoChangeToken = [this] { return token; };
        follow.setPhotoChangeToken = [this](std::optional<std::string> t) { token = std::move(t); };
        follow.skippedPhotos = [this] { return skipped; };
        follow.setSkippedPhotos = [this](PhotoScanPlan::SetAside s) { skipped = std::move(s); };
        follow.startBackgroundScan = [this] { ++backgroundScans; };
        follow.scheduleSave = [this] { ++scheduledSaves; };
        follow.refreshAlbums = [this] { ++albumRefreshes; };
        follow.startProfiling = [this] { ++profilings; };

        auto& resolve = model.photoResolver().steps;
        resolve.setPhotoScanComplete = [this](bool complete) { photoScanComplete = complete; };
        // Copied from the follower's steps, which must therefore be set first. Both parts then
        // read and write the same set of skipped photos.
        resolve.skippedPhotos = follow.skippedPhotos;
        resolve.setSkippedPhotos = follow.setSkippedPhotos;
        // Reports the save as done at once, before returning, so whatever waits for it runs within
        // the same call.
        resolve.saveScan = [this](std::function<void()> done) {
            ++saves;
            if (done) done();
        };
        resolve.measurePhotosIfNeeded = [this] { ++measurings; };
    }
};

// A model over a fake library, showing the photo list, with the scan state faked and list events counted.
struct LibraryModel : ModelHarness {
    // The library and the scan are declared before the model and so are destroyed after it, which
    // its captured pointers need. The connections come after the model and go first.
    ChangingLibrary library;
    FakeScan scan;
    std::unique_ptr<AppModel> model;
    int valueEvents = 0;
    std::size_t updatedRows = 0;
    int resorts = 0;
    int rebuilds = 0; // of the shown photo items
    int edits = 0;    // of the shown photo items, without a rebuild
    std::set<std::string> entered, left; // by the edits
    Connection events;
    Connection items;

    LibraryModel() {
        // Set before the model is built, so it starts with the photo list and no filter.
        settings.setLibraryKind(MediaKind::photo);
        settings.setPhotoShow(PhotoShowFilter::all);
        auto withoutProbing = options();
        withoutProbing.probeServices = probingNothing();
        model = std::make_unique<AppModel>(main, library.access(), std::move(withoutProbing));
        scan.wire(*model);
        events = model->photoList().photoListEvents.connect([this](const MediaListEvent& event) {
            if (event.kind == MediaListEvent::Kind::resort) return void(++resorts);
            // Events that are neither a resort nor new values bring or remove rows: inserted ids
            // go to one set, those of the remaining kinds to the other.
            if (event.kind != MediaListEvent::Kind::values) {
                for (const auto& item : event.items)
                    (event.kind == MediaListEvent::Kind::inserted ? entered : left).insert(item.photo->id);
                return;
            }
            ++valueEvents;
            // One event may cover several rows: a single event with three items adds 1 to
            // valueEvents and 3 here.
            updatedRows += event.items.size();
        });
        items = model->photoList().filteredPhotoItemsChanged.connect(
            [this] { ++(model->photoList().itemsEdited() ? edits : rebuilds); });
        main.pump();
    }
    // Runs before the members are destroyed, so a worker held at the gate is let go before the
    // model goes away.
    ~LibraryModel() { library.ungate(); }

    // The scan's placeholders, shown in the photo list.
    void showPending(const std::vector<PhotoStub>& pending) {
        std::vector<PhotoCandidate> placeholders;
        for (const auto& stub : pending) placeholders.push_back(PhotoCandidate::pending(stub));
        model->photoList().setPhotoIndex(PhotoIndex(std::move(placeholders)));
        model->photoList().refreshPhotoItems();
    }
    bool resolving() const { return model->photoResolver().isRunning(); }

    void show(std::vector<PhotoCandidate> photos) {
        model->photoList().setPhotoIndex(PhotoIndex(std::move(photos)));
        model->photoList().refreshPhotoItems();
        // Forgets the rebuild that showing the photos caused, so a test counts only later ones.
        // The other counters keep their values.
        rebuilds = 0;
    }
    // One refresh from the library, to its end (and that of a resolution it started).
    bool refresh() {
        model->libraryFollower().refreshFromLibrary();
        // Waits for both, since the refresh may start a resolution that outlasts it. With the gate
        // closed that resolution cannot finish, so allow enough calls beforehand.
        return pumpUntil(main, [&] { return !model->libraryFollower().isRefreshing() && !resolving(); });
    }
};

} // namespace shrinkwell::test
