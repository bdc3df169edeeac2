#pragma once
// The model a bench of the photo screens runs: settings in its own folder, no tools, no sensors.
#include "appmodel/AppModel.h"
#include "platform/defaults/UserDefaults.h"

#include <filesystem>
#include <memory>

namespace shrinkwell::bench {

inline AppModel::Options photoBenchOptions(const std::filesystem::path& folder, AppSettings& settings,
                                           UserDefaults& defaults) {
    settings.setOutputRootPath((folder / "out").string());
    settings.setLibraryKind(MediaKind::photo);
    AppModel::Options options;
    options.settings = &settings;
    options.defaults = &defaults;
    options.storageDirectory = folder / "storage";
    options.discoverTools = [] { return Toolchain{}; };
    options.openSensors = [] { return std::shared_ptr<SystemSensors>(); };
    options.queue.workRoots = {folder / "work"};
    return options;
}

} // namespace shrinkwell::bench
