#pragma once
// A headless application model over a fake photo library, with probing that finds no files unless
// a test gives it some.
#include "AppModelTestSupport.h"
#include "FakePhotoLibrary.h"
#include "PumpMainQueue.h"
#include "runtime/Json.h"

namespace shrinkwell::test {

inline VideoProber::Services probingNothing() {
    VideoProber::Services services;
    services.assets = [](const std::vector<std::string>&) { return std::map<std::string, photos::Asset>{}; };
    services.localFile = [](const photos::Asset&) { return std::optional<std::filesystem::path>{}; };
    services.probe = [](const std::filesystem::path&, const Toolchain&, std::stop_token) -> ProbeResult {
        throw Error("not probed in tests");
    };
    return services;
}

struct LibraryModelHarness : ModelHarness {
    FakePhotoLibrary library;

    AppModel::Options libraryOptions() {
        auto options = ModelHarness::options();
        options.probeServices = probingNothing();
        return options;
    }
    std::unique_ptr<AppModel> startOnLibrary(AppModel::Options options) {
        return std::make_unique<AppModel>(main, library.access(), std::move(options));
    }
    std::unique_ptr<AppModel> startOnLibrary() { return startOnLibrary(libraryOptions()); }
    std::filesystem::path cachePath() { return folder / "storage" / "scan-cache.json"; }
    // The scan cache as the file holds it now; none without a file.
    std::optional<ScanCache::Contents> savedCache() {
        auto document = loadJsonFile(cachePath());
        if (!document) return std::nullopt;
        return document->get<ScanCache::Contents>();
    }
};

} // namespace shrinkwell::test
