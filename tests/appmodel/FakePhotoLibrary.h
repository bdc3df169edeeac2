/*
 * Hands a model a PhotoLibraryAccess whose closures all hold the same State through a shared_ptr,
 * so a test sets up what the library answers and later reads how often it was asked. Closures that
 * read the lists copy them out under the mutex, while the counters are atomic and go up outside
 * that lock. The two free functions build a video candidate and a photo stub with plausible fixed
 * facts, so tests usually name only an id.
 */
#pragma once
// A photo library in memory behind the access closures, with counters of what the model asked.
// The closures run on the model's worker threads: the library locks itself.
#include "library/browse/PhotoLibraryAccess.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace shrinkwell::test {

struct FakePhotoLibrary {
    struct State {
        std::mutex mutex;
        bool authorized = true;
        // An optional, so a test can also have the library answer with no token at all.
        std::optional<std::string> token = std::string("token-1");
        std::vector<VideoCandidate> videos;
        std::vector<PhotoStub> stubs;
        std::map<int, int> yearTotals;
        // Progress reports each scan gives, as (done, total).
        std::vector<std::pair<int, int>> videoReports;
        std::vector<std::pair<int, int>> photoReports;
        std::vector<PhotoAlbum> albums;
        std::map<std::string, PhotoAlbumContents> contents; // by album id
        std::atomic<int> videoScans = 0;
        std::atomic<int> treeReads = 0;
        std::atomic<int> contentReads = 0;
        std::atomic<int> observers = 0;
        std::atomic<int> deleteRequests = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    // The closures capture the shared pointer, not this object: the State lives on as long as a
    // model holds them, and changes made to it after this call still show in their answers. A copy
    // of the struct shares the same State too.
    PhotoLibraryAccess access() const {
        PhotoLibraryAccess access;
        auto s = state;
        access.isAuthorized = [s] {
            std::lock_guard guard(s->mutex);
            return s->authorized;
        };
        access.changeToken = [s] {
            std::lock_guard guard(s->mutex);
            return s->token;
        };
        access.videoCandidates = [s](int, const PhotoLibraryAccess::Progress& progress) {
            ++s->videoScans;
            std::lock_guard guard(s->mutex);
            // The callback runs with the mutex held, and the mutex is not recursive: a progress
            // handler that called back into a locking closure of this library would deadlock.
            for (auto [done, total] : s->videoReports) progress(done, total);
            return s->videos;
        };
        access.photoScan = [s](const PhotoLibraryAccess::Progress& progress) {
            std::lock_guard guard(s->mutex);
            for (auto [done, total] : s->photoReports) progress(done, total);
            return PhotoLibraryAccess::Scan{s->stubs, s->yearTotals};
        };
        // The change callback is dropped, so this library never announces a change. The int only
        // makes the returned handle non-null, and releasing that handle does not lower the
        // counter.
        access.observe = [s](std::function<void()>) -> std::shared_ptr<void> {
            ++s->observers;
            return std::make_shared<int>(0);
        };
        access.albums = [s] {
            ++s->treeReads;
            std::lock_guard guard(s->mutex);
            return s->albums;
        };
        access.albumContents = [s](const PhotoAlbum& album) -> std::optional<PhotoAlbumContents> {
            ++s->contentReads;
            std::lock_guard guard(s->mutex);
            auto found = s->contents.find(album.id);
            // An album without an entry answers nullopt, which differs from an entry whose
            // contents are empty.
            if (found == s->contents.end()) return std::nullopt;
            return found->second;
        };
        // Counted, then handed to the real service, which finds no library to delete from.
        access.deleteAssets = [s](const std::vector<std::string>& identifiers) {
            // Counts calls, not assets: one request for three identifiers adds 1.
            ++s->deleteRequests;
            PhotoLibraryService::deleteAssets(identifiers);
        };
        return access;
    }
};

inline VideoCandidate videoCandidate(std::string id, int width = 1920, int height = 1080,
                                     std::optional<TimePoint> modified = TimePoint(std::chrono::seconds(1'700'000'000))) {
    VideoCandidate candidate;
    candidate.id = std::move(id);
    // Reads the id back from the candidate, because the parameter was moved from one line earlier.
    // "V1" becomes "V1.MOV".
    candidate.filename = candidate.id + ".MOV";
    candidate.pixelWidth = width;
    candidate.pixelHeight = height;
    candidate.duration = Seconds{10};
    candidate.sizeBytes = 50'000'000;
    candidate.modificationDate = modified;
    return candidate;
}

inline PhotoStub photoStub(std::string id) {
    PhotoStub stub;
    stub.id = std::move(id);
    stub.uniformTypeIdentifier = "public.jpeg";
    stub.pixelWidth = 4032;
    stub.pixelHeight = 3024;
    return stub;
}

} // namespace shrinkwell::test
