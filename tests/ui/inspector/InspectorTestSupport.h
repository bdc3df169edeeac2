/*
 * Builds what the inspector tests stand on: an application model whose settings, storage and work
 * folders all lie in one temporary directory, and plain functions that make videos and photos
 * without touching a real file. A test constructs the harness first, may change the options
 * through its callback, and then hands `environment()` to the widget under test. The item
 * functions need no harness; they fill in only the fields listed in them and leave the rest at
 * their defaults.
 */
#pragma once
// A headless application model on the Qt main queue in a temporary folder, and hand-made items of
// every kind the inspectors show, for the inspector's QtTests.
#include "ui/base/QtMainQueue.h"
#include "appmodel/AppModel.h"
#include "platform/defaults/UserDefaults.h"
#include "ui/inspector/InspectorEnvironment.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace shrinkwell::test {

// Members are destroyed in reverse order, so the model goes before the settings, defaults and
// queue it was given, and the folder is removed last. Keep that order when adding a field.
struct InspectorModel {
    QTemporaryDir dir;
    QtMainQueue main{QCoreApplication::instance()};
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppModel> model;

    // `adjust` changes the model's options before it is made.
    explicit InspectorModel(const std::function<void(AppModel::Options&)>& adjust = {}) {
        defaults = std::make_unique<UserDefaults>(folder() / "defaults.json");
        settings = std::make_unique<AppSettings>(*defaults);
        settings->setOutputRootPath((folder() / "out").string());
        settings->setStartQueueAutomatically(false);
        AppModel::Options o;
        o.settings = settings.get();
        o.defaults = defaults.get();
        o.storageDirectory = folder() / "storage";
        // No tools and no sensors: the toolchain is empty and the sensors pointer null, so nothing
        // depends on the machine running the tests.
        o.discoverTools = [] { return Toolchain{}; };
        o.openSensors = [] { return std::shared_ptr<SystemSensors>(); };
        o.queue.workRoots = {folder() / "work"};
        o.photoSampleSource = {
            .assets = [](const std::vector<std::string>&) { return std::map<std::string, photos::Asset>{}; },
            .measure = [](const PhotoCandidate&, const photos::Asset&, const PhotoSampler::Job&,
                          std::stop_token) -> std::optional<PhotoSampler::Sample> { return std::nullopt; }};
        // Runs after the defaults above are filled in, so a test can override each of them; an
        // empty function is skipped.
        if (adjust) adjust(o);
        PhotoLibraryAccess library;
        library.isAuthorized = [] { return true; };
        model = std::make_unique<AppModel>(main, library, std::move(o));
    }
    std::filesystem::path folder() const { return dir.path().toStdString(); }
    // Hands out a raw pointer to the model, so the harness must outlive every widget made from it.
    InspectorEnvironment environment(ThumbnailSource* thumbnails = nullptr) const {
        InspectorEnvironment env;
        env.model = model.get();
        env.thumbnails = thumbnails;
        return env;
    }
};

inline TimePoint daysAgo(int days) { return std::chrono::system_clock::now() - std::chrono::hours(24 * days); }

inline ProbeResult streamFacts(int width, int height, double fps, int rotation = 0) {
    ProbeResult p;
    p.width = width;
    p.height = height;
    p.frameRate = fps;
    p.rotation = rotation;
    p.videoCodec = "hevc";
    p.audioCodec = "aac";
    p.pixelFormat = "yuv420p10le";
    p.colorTransfer = "arib-std-b67";
    p.colorPrimaries = "bt2020";
    p.colorSpace = "bt2020nc";
    p.duration = Seconds{42};
    return p;
}

inline MediaItem libraryVideo(std::string id, std::string name, std::int64_t bytes, std::optional<ProbeResult> probe) {
    MediaItem item;
    item.source = MediaSource::photos(std::move(id));
    item.filename = std::move(name);
    item.kind = MediaKind::video;
    item.sizeBytes = bytes;
    item.duration = Seconds{42};
    item.creationDate = daysAgo(30);
    // The display size is read before the probe is moved into the item. Without a probe, width and
    // height keep their defaults.
    if (probe) {
        auto shown = probe->displaySize();
        item.width = shown.width;
        item.height = shown.height;
    }
    item.probe = std::move(probe);
    return item;
}

inline MediaItem fileVideo(std::string path, std::int64_t bytes, std::optional<ProbeResult> probe) {
    // The name is taken before `path` is moved away below; the empty library id is then replaced
    // by the file source.
    auto name = std::filesystem::path(path).filename().string();
    auto item = libraryVideo("", name, bytes, std::move(probe));
    item.source = MediaSource::file(std::move(path));
    return item;
}

inline PhotoCandidate stillPhoto(std::string id, std::string filename, std::string uti, std::int64_t bytes,
                                 std::int64_t width = 4032, std::int64_t height = 3024) {
    PhotoCandidate p;
    p.id = std::move(id);
    p.filename = std::move(filename);
    p.uniformTypeIdentifier = std::move(uti);
    p.pixelWidth = width;
    p.pixelHeight = height;
    p.sizeBytes = bytes;
    p.creationDate = daysAgo(200);
    p.isLocal = true;
    return p;
}

} // namespace shrinkwell::test
