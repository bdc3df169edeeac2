#pragma once
// A headless model for the queueing tests: the queue does not start by itself, every volume has
// room unless a test says otherwise, and the library answers where photos are from a table.
#include "AppModelTestSupport.h"
#include "PumpMainQueue.h"
#include "queue/Journal.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>

namespace shrinkwell::test {

inline PhotoCandidate jpegPhoto(std::string id, std::int64_t bytes = 4'000'000, std::int64_t width = 4000,
                                std::int64_t height = 3000) {
    PhotoCandidate photo;
    photo.id = std::move(id);
    photo.filename = photo.id + ".JPG";
    photo.uniformTypeIdentifier = "public.jpeg";
    photo.pixelWidth = width;
    photo.pixelHeight = height;
    photo.sizeBytes = bytes;
    photo.isLocal = true;
    return photo;
}

inline MediaItem photosVideo(std::string id, std::string filename = "") {
    VideoCandidate video;
    video.id = std::move(id);
    video.filename = filename.empty() ? video.id + ".MOV" : std::move(filename);
    video.pixelWidth = 3840;
    video.pixelHeight = 2160;
    video.sizeBytes = 200'000'000;
    video.duration = Seconds{20};
    return MediaItem(video);
}

inline MediaItem localVideo(std::string path) {
    LocalFile file;
    file.path = std::move(path);
    file.sizeBytes = 100'000'000;
    return MediaItem(file);
}

struct QueueingModel : ModelHarness {
    static constexpr std::int64_t plenty = 1'000'000'000'000'000;

    std::mutex mutex;
    std::vector<std::vector<std::string>> asked;  // every locality question, in order
    std::map<std::string, bool> answers;          // what the library says; absent: no answer
    std::map<std::string, std::int64_t> freeBytes; // by folder name ("Temp", "Compressed", "Originals")
    std::shared_future<void> answersHeld; // when set, the library answers once it is ready
    std::unique_ptr<AppModel> model;

    QueueingModel() {
        settings.setStartQueueAutomatically(false);
        auto o = options();
        o.volume = [this](const std::filesystem::path& folder) {
            std::lock_guard lock(mutex);
            const auto name = folder.filename().string();
            auto found = freeBytes.find(name);
            return VolumeInfo{name, name, found == freeBytes.end() ? plenty : found->second};
        };
        auto library = emptyLibrary();
        library.locality = [this](const std::vector<std::string>& ids, bool) {
            if (answersHeld.valid()) answersHeld.wait_for(std::chrono::seconds(60));
            std::lock_guard lock(mutex);
            asked.push_back(ids);
            std::map<std::string, bool> known;
            for (const auto& id : ids)
                if (auto answer = answers.find(id); answer != answers.end()) known.insert(*answer);
            return known;
        };
        model = std::make_unique<AppModel>(main, std::move(library), std::move(o));
    }

    std::size_t questions() {
        std::lock_guard lock(mutex);
        return asked.size();
    }
    std::size_t jobCount() const { return model->queue().jobs().size(); }
    // Pumps until the photos of the last request were queued or wait for the user.
    bool settled(std::size_t jobs) {
        return pumpUntil(main, [&] { return model->photoRunChecker().pending() || jobCount() >= jobs; });
    }

    void journal(const std::string& status, const std::string& asset, std::optional<std::string> imported = {}) {
        std::filesystem::create_directories(settings.journalPath().parent_path());
        Journal::Record line;
        line.status = status;
        line.assetIdentifier = asset;
        line.filename = "x";
        line.importedAssetIdentifier = std::move(imported);
        Journal(settings.journalPath()).append(line);
    }
    // Reads the journal again and waits until it was applied.
    void readJournal(const std::string& expected) {
        model->enqueuer().refreshProcessed();
        ASSERT_TRUE(pumpUntil(main, [&] { return model->enqueuer().processedIdentifiers().contains(expected); }));
    }
};

} // namespace shrinkwell::test
