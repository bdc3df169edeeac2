#pragma once
// A fresh library made the shared one for the length of a test.
#include "library/PhotoLibraryError.h"
#include "library/PhotoLibraryService.h"
#include "library/PollClock.h"

#include "LibraryFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace shrinkwell::test {

// A poll clock whose sleeps only move its time on.
class VirtualClock final : public PollClock {
public:
    TimePoint now() override { return time; }
    void sleep(Duration duration) override {
        time += duration;
        ++sleeps;
    }
    double elapsed() const { return time.time_since_epoch().count(); }
    TimePoint time{};
    int sleeps = 0;
};

// Runs `body`, which must fail with a PhotoLibraryError of the `expected` kind; returns its sentence.
inline std::string librarySentence(PhotoLibraryError::Kind expected, const std::function<void()>& body) {
    try {
        body();
    } catch (const PhotoLibraryError& e) {
        EXPECT_EQ(e.kind(), expected);
        return e.what();
    }
    ADD_FAILURE() << "no error";
    return {};
}

class SharedLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PhotoLibraryService::createLibrary(dir / "Library").status, PhotoLibraryService::AuthorizationStatus::authorized);
        library = PhotoLibraryService::sharedLibrary();
    }
    void TearDown() override { PhotoLibraryService::setSharedLibrary(nullptr); }

    photos::Asset fetch(const std::string& identifier) { return library->asset(identifier).value(); }
    // A new regular album holding `members` in that order; returns its local identifier.
    std::string makeAlbum(const std::string& title, const std::vector<std::string>& members) {
        std::string id;
        library->performChanges([&](photos::LibraryChanges& c) {
            auto& album = c.createAlbum(title);
            album.assets = members;
            id = album.placeholderIdentifier();
        });
        return id;
    }
    // The album's assets in its own order, hidden and deleted ones included.
    std::vector<std::string> membersOf(const std::string& album) {
        std::vector<std::string> ids;
        for (const auto& a : library->fetchAssets({.includeHidden = true, .includeTrashed = true, .collection = album}))
            ids.push_back(a.localIdentifier);
        return ids;
    }

    TempDir dir;
    std::shared_ptr<photos::PhotoLibrary> library;
};

} // namespace shrinkwell::test
