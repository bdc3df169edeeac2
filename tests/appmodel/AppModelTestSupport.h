#pragma once
// A headless application model in temporary folders, on a manual main queue.
#include "TestSupport.h"
#include "appmodel/AppModel.h"
#include "platform/defaults/UserDefaults.h"

#include <memory>
#include <string>
#include <vector>

namespace shrinkwell::test {

inline PhotoLibraryAccess emptyLibrary() {
    PhotoLibraryAccess access;
    access.isAuthorized = [] { return true; };
    return access;
}

// True once a scan has found the library and neither scans nor checks it any more.
inline bool scanEnded(AppModel& model) {
    return model.scan().hasLibrary() && !model.scan().isScanning() && !model.scan().isCheckingLibrary();
}

// The sources of a list's items, in order.
inline std::vector<std::string> ids(const std::vector<MediaItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.source.value);
    return out;
}
inline std::vector<std::string> ids(const std::vector<MediaItemPtr>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->source.value);
    return out;
}

struct ModelHarness {
    TempDir folder;
    ManualMainQueue main;
    UserDefaults defaults{folder / "defaults.json"};
    AppSettings settings{defaults};

    ModelHarness() { settings.setOutputRootPath((folder / "out").string()); }

    AppModel::Options options(bool withStorage = true) {
        AppModel::Options options;
        options.settings = &settings;
        options.defaults = &defaults;
        if (withStorage) options.storageDirectory = folder / "storage";
        options.discoverTools = [] { return Toolchain{}; };
        options.openSensors = [] { return std::shared_ptr<SystemSensors>(); };
        options.queue.workRoots = {folder / "work"};
        // Measuring photo ratios, which starts once a scanned photo library is shown, finds no
        // photo on this computer unless a test brings a source of its own.
        options.photoSampleSource = {
            .assets = [](const std::vector<std::string>&) { return std::map<std::string, photos::Asset>{}; },
            .measure = [](const PhotoCandidate&, const photos::Asset&, const PhotoSampler::Job&,
                          std::stop_token) -> std::optional<PhotoSampler::Sample> { return std::nullopt; }};
        return options;
    }

    std::unique_ptr<AppModel> start(AppModel::Options options) {
        return std::make_unique<AppModel>(main, emptyLibrary(), std::move(options));
    }
    std::unique_ptr<AppModel> start() { return start(options()); }
};

} // namespace shrinkwell::test
