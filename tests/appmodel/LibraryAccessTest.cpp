// Opening the library at start and the welcome screen's open and create commands.
#include "AppModelTestSupport.h"
#include "PumpMainQueue.h"

#include "library/PhotoLibraryService.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using Status = AppModel::AuthorizationStatus;
using test::ModelHarness;
using test::ScopedEnv;

struct Unshare {
    ~Unshare() { PhotoLibraryService::setSharedLibrary(nullptr); }
};

// The library as the program reaches it, recording the threads its opening runs on.
struct RecordingLibrary {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    PhotoLibraryAccess access() {
        PhotoLibraryAccess access;
        access.isAuthorized = PhotoLibraryService::isAuthorized;
        access.openLibrary = [this](const fs::path& folder) {
            record();
            return PhotoLibraryService::openLibrary(folder);
        };
        access.createLibrary = [this](const fs::path& folder) {
            record();
            return PhotoLibraryService::createLibrary(folder);
        };
        return access;
    }
    void record() {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
    }
};

// The start opens the library the settings name before anything reads the authorization, and
// never makes one: a library on a drive that is not mounted is reported, not replaced.
TEST(LibraryAccess, TheStartOpensTheLibraryTheSettingsNameAndNeverCreatesOne) {
    struct Case {
        const char* setting;
        const char* folder; // what lies there: "library", "files", or nothing
        Status status;
        bool reported;
    };
    for (const auto& c : {Case{"mnt/photos/Library", "library", Status::authorized, false},
                          Case{"mnt/photos/Library", "", Status::notDetermined, true},
                          Case{"mnt/photos/Library", "files", Status::denied, true},
                          Case{"", "", Status::notDetermined, false}}) {
        SCOPED_TRACE(std::string(c.setting) + " holding " + c.folder);
        Unshare unshare;
        ModelHarness h;
        ScopedEnv data("XDG_DATA_HOME", (h.folder / "data").string());
        const fs::path folder = *c.setting ? h.folder / c.setting : h.folder / "data/Shrinkwell/Library";
        if (*c.setting) h.settings.setPhotoLibraryPath(folder.string());
        if (std::string(c.folder) == "library") {
            ASSERT_EQ(PhotoLibraryService::createLibrary(folder).status, Status::authorized);
            PhotoLibraryService::setSharedLibrary(nullptr);
        } else if (std::string(c.folder) == "files") {
            test::writeFile(folder / "notes.txt", "mine");
        }
        RecordingLibrary library;
        auto options = h.options();
        options.opensLibraryAtStart = true;
        auto model = std::make_unique<AppModel>(h.main, library.access(), std::move(options));
        EXPECT_EQ(model->authorization(), c.status);
        EXPECT_EQ(model->libraryProblem().has_value(), c.reported);
        if (model->libraryProblem()) {
            EXPECT_NE(model->libraryProblem()->find(folder.filename().string()), std::string::npos);
        }
        EXPECT_EQ(fs::exists(folder / "library.db"), std::string(c.folder) == "library") << "a library was made";
    }
}

TEST(LibraryAccess, OpenAndCreateRunOffTheMainThreadAndPublishTheirAnswer) {
    Unshare unshare;
    ModelHarness h;
    RecordingLibrary library;
    auto model = std::make_unique<AppModel>(h.main, library.access(), h.options());
    ASSERT_EQ(model->authorization(), Status::notDetermined);
    int announced = 0;
    auto connection = model->authorizationChanged.connect([&] { ++announced; });
    const fs::path folder = h.folder / "Photos Library";

    model->openLibrary(folder);
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return announced == 1; }));
    EXPECT_EQ(model->authorization(), Status::notDetermined);
    ASSERT_TRUE(model->libraryProblem().has_value());
    EXPECT_FALSE(fs::exists(folder)) << "opening made a library";
    EXPECT_EQ(h.settings.photoLibraryPath(), "") << "a failed opening names no library";

    model->createLibrary(folder);
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return announced == 2; }));
    EXPECT_TRUE(model->isAuthorized());
    EXPECT_FALSE(model->libraryProblem().has_value());
    EXPECT_EQ(h.settings.photoLibraryPath(), folder.string()) << "the next start opens this library";
    {
        std::lock_guard lock(library.mutex);
        ASSERT_EQ(library.threads.size(), 2u);
        for (auto id : library.threads) EXPECT_NE(id, std::this_thread::get_id());
    }

    // The next start finds it through the settings.
    model.reset();
    PhotoLibraryService::setSharedLibrary(nullptr);
    auto options = h.options();
    options.opensLibraryAtStart = true;
    auto restarted = std::make_unique<AppModel>(h.main, library.access(), std::move(options));
    EXPECT_TRUE(restarted->isAuthorized());
}

// A request still under way when the model goes away publishes nothing and is waited for.
TEST(LibraryAccess, ARequestOutlivedByItsModelDoesNothing) {
    Unshare unshare;
    ModelHarness h;
    auto model = h.start();
    model->createLibrary(h.folder / "Library");
    model.reset();
    h.main.pump();
    SUCCEED();
}

// Open and create are asked on the window's thread: they run on a thread that thread did not start
// nor join.
TEST(LibraryAccess, RequestsRunOnAThreadTheWindowsThreadDidNotStart) {
    Unshare unshare;
    EXPECT_TRUE(test::startedElsewhere("Shrinkwell.open", [] {
        struct Own {
            ModelHarness h;
            RecordingLibrary library;
            std::unique_ptr<AppModel> model;
        };
        auto own = std::make_shared<Own>();
        own->model = std::make_unique<AppModel>(own->h.main, own->library.access(), own->h.options());
        int answered = 0;
        // The second finds the thread the first ran on.
        for (const char* name : {"First", "Second"})
            own->model->openLibrary(own->h.folder / name, [&](bool) { ++answered; });
        EXPECT_TRUE(test::pumpUntil(own->h.main, [&] { return answered == 2; }));
        return own;
    }));
}

} // namespace
} // namespace shrinkwell
