// What the Photos screen shows in place of its list, step by step as a library opens and changes.
#include "appmodel/browser/PhotoListPage.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using Shown = PhotoListPage::Shown;
using Inputs = PhotoListPage::Inputs;

TEST(PhotoListPage, LoadingUntilTheListFirstHoldsTheLibraryThenTheListOrAnInvitationToImport) {
    struct Step {
        const char* what;
        Inputs inputs;
        Shown shown;
    };
    const std::vector<std::vector<Step>> runs = {
        {
            {"a warm start: the list still holds nothing", {true, true, false, 10'000}, Shown::loading},
            {"the saved photos are listed", {true, true, true, 10'000}, Shown::list},
            {"a filter change refreshes the list", {true, true, false, 9'000}, Shown::list},
            {"another library is being opened", {false, false, true, 0}, Shown::loading},
            {"its scan ended, the list not refreshed yet", {true, true, false, 3}, Shown::loading},
            {"listed", {true, true, true, 3}, Shown::list},
        },
        {
            {"a library without photos", {true, true, false, 0}, Shown::loading},
            {"its empty list is current", {true, true, true, 0}, Shown::noPhotos},
            {"photos were imported", {true, true, false, 6}, Shown::list},
        },
        {
            {"a saved scan that read only videos", {true, false, true, 0}, Shown::notScanned},
        },
    };
    for (const auto& run : runs) {
        PhotoListPage page;
        for (const auto& step : run) {
            SCOPED_TRACE(step.what);
            EXPECT_EQ(page.update(step.inputs), step.shown);
        }
    }
}

// Photos set aside as too small are not listed, yet the library holds them: no invitation to import.
TEST(PhotoListPage, TheLibrarysPhotosCountWhetherListedOrNot) {
    auto totals = [](std::map<int, int> perYear) { return std::optional(std::move(perYear)); };
    EXPECT_EQ(PhotoListPage::libraryPhotos(0, totals({{2021, 3}, {0, 1}})), 4u);
    EXPECT_EQ(PhotoListPage::libraryPhotos(5, totals({{2021, 3}})), 5u); // totals not yet read again
    EXPECT_EQ(PhotoListPage::libraryPhotos(2, std::nullopt), 2u);
    EXPECT_EQ(PhotoListPage::libraryPhotos(0, totals({})), 0u);

    PhotoListPage page;
    const Inputs setAsideOnly{true, true, true, PhotoListPage::libraryPhotos(0, totals({{2024, 2}}))};
    EXPECT_EQ(page.update(setAsideOnly), Shown::list);
}

} // namespace
} // namespace shrinkwell
