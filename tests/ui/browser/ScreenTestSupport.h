#pragma once
// An application model over a fake photo library, a window's lists and selections, and waits
// that run the Qt event loop until the model or a list has caught up.
#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "shell/ShellTestSupport.h"
#include "appmodel/FakePhotoLibrary.h"
#include "appmodel/ScanController.h"
#include "lists/LocalLibrary.h"
#include "queue/QueueStore.h"
#include "ui/collection/ThumbnailService.h"
#include "support/WorkLimit.h"

#include <QtTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace QTest {
template <>
inline char* toString(const std::string& text) {
    return qstrdup(text.c_str());
}
} // namespace QTest

namespace shrinkwell::test {

// An application model over a fake photo library, its queue started from `jobs`, with or without
// tools; and one window's lists and selections.
struct ScreenHarness : ModelHarness {
    enum class Tools { found, missing };
    FakePhotoLibrary library;
    WindowState window{main, &defaults};
    std::unique_ptr<ThumbnailService> thumbnails = ThumbnailService::forFiles(main);

    explicit ScreenHarness(const std::vector<EncodeJob>& jobs = {}, Tools tools = Tools::found,
                            FakePhotoLibrary fake = {})
        : ModelHarness(fake.access(),
                       [&](AppModel::Options& options) {
                           std::filesystem::create_directories(*options.storageDirectory);
                           if (!jobs.empty()) QueueStore{*options.storageDirectory / "queue.json"}.save(jobs);
                           if (tools == Tools::missing)
                               options.discoverTools = []() -> Toolchain { throw ToolError::missing({"ffmpeg", "exiftool"}); };
                       }),
          library(fake) {}

    UiContext context() {
        return {.mainQueue = &main, .model = model.get(), .settings = &settings, .jobs = &model->jobs(), .thumbnails = thumbnails.get()};
    }
    // Scans the fake library in the foreground, binds the window's lists and waits for both.
    bool read() {
        model->scan().startAudit(ScanMode::shown);
        if (!QTest::qWaitFor([&] { return model->scan().hasLibrary() && !model->scan().isScanning(); }, test::workLimitMs))
            return false;
        window.bind(*model);
        return true;
    }
    // Waits until the list has published rows for everything it holds.
    static bool settled(MediaListModel& list, std::size_t rows) {
        return QTest::qWaitFor([&] { return list.isLoaded() && list.rows().size() == rows; }, test::workLimitMs);
    }
};

} // namespace shrinkwell::test
