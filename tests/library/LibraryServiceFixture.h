#pragma once
// A fresh library made the shared one for the length of a test.
#include "library/PhotoLibraryService.h"
#include "library/PollClock.h"

#include "LibraryFixtures.h"

#include <gtest/gtest.h>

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

class SharedLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PhotoLibraryService::requestAuthorization(dir / "Library"), PhotoLibraryService::AuthorizationStatus::authorized);
        library = PhotoLibraryService::sharedLibrary();
    }
    void TearDown() override { PhotoLibraryService::setSharedLibrary(nullptr); }

    photos::Asset fetch(const std::string& identifier) { return library->asset(identifier).value(); }

    TempDir dir;
    std::shared_ptr<photos::PhotoLibrary> library;
};

} // namespace shrinkwell::test
