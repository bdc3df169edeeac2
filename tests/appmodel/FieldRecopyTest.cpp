// Copying titles, captions and keywords again onto imported copies: which jobs are tried, which
// keywords they add, and what the job and the journal keep of each attempt.
#include "DeletionTestSupport.h"

#include "appmodel/FieldRecopy.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::LibraryModelTest;
using test::pumpUntil;
using Keywords = std::vector<std::string>;

// What an earlier failed attempt left on a job. Its reason, a timeout, differs from the one the
// tests provoke, so a replaced warning can be told from one that merely stayed.
const std::string oldWarning =
    "Title, caption and keywords weren't copied: the library did not respond in time. Use “Copy Titles and Captions Again”.";

// Absent and empty mean different things here: nullopt gives the two defaults, while an empty list
// is a choice that stands. In the third case "SHRINKWELL" matches the former name whatever its
// letter case and becomes "Pressbloom", and the second "Trip" is dropped, so three recorded
// keywords give two.
TEST(FieldRecopyKeywords, OnlyAJobThatRecordedNoneGetsTheDefaults) {
    struct Case {
        const char* name;
        std::optional<Keywords> recorded;
        Keywords used;
    };
    const Case cases[] = {
        {"queued before keywords were recorded", std::nullopt, {"Pressbloom", "Compressed"}},
        {"the user cleared them", Keywords{}, {}},
        {"the former name is renamed, repeats dropped", Keywords{"SHRINKWELL", "Trip", "Trip"}, {"Pressbloom", "Trip"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncodeJob job;
        job.options.copyKeywords = c.recorded;
        EXPECT_EQ(FieldRecopy::keywords(job), c.used);
    }
}

// Each test adds its assets and finished jobs first, then calls start(), and only then asks for
// the copy. The original carries a title, a caption and the keyword "Beach"; copies are added
// without any, so whatever a copy holds afterwards came from the attempt.
class FieldRecopyTest : public LibraryModelTest {
protected:
    std::string original() {
        return add({{1, photo}}, [](photos::AssetCreation& c) {
            c.title = "Dawn";
            c.caption = "At sea";
            c.keywords = Keywords{"Beach"};
        });
    }
    // A finished job whose first copy of the fields failed (or, with `copied`, did as recorded).
    std::string job(const std::string& from, const std::string& copy, std::optional<bool> copied = false,
                    std::optional<Keywords> keywords = std::nullopt) {
        return finished(from, copy, MediaKind::photo, 0, [&](EncodeJob& j) {
            // Three states matter: false is a failed copy, true a successful one, and nullopt
            // means no attempt was recorded.
            j.result.fieldsCopied = copied;
            // The first warning has nothing to do with the fields and has to survive each attempt;
            // only the second may be replaced or removed.
            j.result.warnings = {"Kept at 12 megapixels.", oldWarning};
            j.options.copyKeywords = keywords;
        });
    }
    void copyAgain(const std::set<std::string>& ids) {
        model->fieldRecopy().copyAgain(ids);
        // The attempt finishes through the main queue, so the queue is pumped until no id is left
        // under way. A failed ASSERT here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(pumpUntil(h.main, [&] { return model->fieldRecopy().copying().empty(); }));
    }
    Keywords keywordsOf(const std::string& id) { return library->asset(id).value().keywords; }

    std::filesystem::path photo = test::generatedPhoto();
};

TEST_F(FieldRecopyTest, ClearedKeywordsStayClearedWhileOlderJobsAddTheDefaults) {
    SKIP_WITHOUT(photo);
    const auto from = original();
    const auto olderCopy = add({{1, photo}}), clearedCopy = add({{1, photo}});
    const auto older = job(from, olderCopy);
    const auto cleared = job(from, clearedCopy, false, Keywords{});
    start();
    copyAgain({older, cleared});
    // The original's own keyword comes first and the job's keywords follow. The cleared copy still
    // gets "Beach", since clearing concerns the added keywords and not those of the original.
    EXPECT_EQ(keywordsOf(olderCopy), (Keywords{"Beach", "Pressbloom", "Compressed"}));
    EXPECT_EQ(keywordsOf(clearedCopy), (Keywords{"Beach"}));
    EXPECT_EQ(library->asset(clearedCopy)->title, "Dawn");
}

TEST_F(FieldRecopyTest, AFailureIsRecordedAndALaterSuccessReplacesItsWarning) {
    SKIP_WITHOUT(photo);
    const auto from = original();
    const auto copy = add({{1, photo}});
    const auto id = job(from, copy);
    start();

    // The fault covers only the next change, so the first attempt below fails and the second one
    // succeeds without further setup.
    library->faults().failNextChange("Refused.");
    copyAgain({id});
    // Qualified because the fixture's own job(), which creates one, hides the base class function
    // that looks one up by id.
    const auto& failed = LibraryModelTest::job(id);
    EXPECT_EQ(failed.result.fieldsCopied, false);
    // Still two warnings: the new reason takes the place of the timeout text instead of being
    // added after it.
    EXPECT_EQ(failed.result.warnings,
              (Keywords{"Kept at 12 megapixels.",
                        "Title, caption and keywords weren't copied: the library reported “the library did not save the caption and "
                        "keywords” (0). Use “Copy Titles and Captions Again”."}));

    copyAgain({id});
    const auto& copied = LibraryModelTest::job(id);
    EXPECT_EQ(copied.result.fieldsCopied, true);
    EXPECT_EQ(copied.result.warnings, Keywords{"Kept at 12 megapixels."});

    // Each attempt appends its own line, the failure first and the success second; the later one
    // does not overwrite the earlier.
    const auto lines = journal();
    ASSERT_EQ(lines.size(), 2u);
    Journal::Record expected;
    expected.status = "fields_failed";
    expected.assetIdentifier = from;
    expected.filename = "IMG_0001.MOV";
    expected.importedAssetIdentifier = copy;
    expected.fieldsCopied = false;
    // The time can't be known in advance, so it is taken from the line itself and the comparison
    // covers all the other fields. The last check of this test then shows that a real time was
    // filled in.
    expected.timestamp = lines[0].timestamp;
    EXPECT_EQ(lines[0], expected);
    expected.status = "fields_copied";
    expected.fieldsCopied = true;
    expected.timestamp = lines[1].timestamp;
    EXPECT_EQ(lines[1], expected);
    EXPECT_GT(lines[0].timestamp, 1.7e9);
}

TEST_F(FieldRecopyTest, OnlyFailedCopiesAreTriedAndARetryUnderWayIsNotRepeated) {
    SKIP_WITHOUT(photo);
    const auto from = original();
    const auto copy = add({{1, photo}});
    const auto failed = job(from, copy);
    const auto copied = job(from, add({{1, photo}}), true);
    const auto neverTried = job(from, add({{1, photo}}), std::nullopt);
    // A job whose copy is the original asset itself: there is nothing to copy between, although
    // its fields are marked as failed.
    const auto sameAsset = job(from, from);
    start();

    std::vector<std::set<std::string>> announced;
    auto watching = model->fieldRecopy().copyingChanged.connect([&] { announced.push_back(model->fieldRecopy().copying()); });
    model->fieldRecopy().copyAgain({failed, copied, neverTried, sameAsset});
    model->fieldRecopy().copyAgain({failed});
    // Checked before any pumping: all four requested ids count as under way at once, including the
    // three that will turn out to need no attempt.
    EXPECT_EQ(model->fieldRecopy().copying(), (std::set<std::string>{failed, copied, neverTried, sameAsset}));
    ASSERT_TRUE(pumpUntil(h.main, [&] { return model->fieldRecopy().copying().empty(); }));
    EXPECT_EQ(announced, (std::vector<std::set<std::string>>{{failed, copied, neverTried, sameAsset}, {}}))
        << "the start and the end, not the repeated request";

    const auto lines = journal();
    ASSERT_EQ(lines.size(), 1u) << "one attempt, for the one failed copy";
    EXPECT_EQ(lines[0].importedAssetIdentifier, copy);
}

class RecordingDesktop final : public Desktop {
public:
    void openFolder(const std::filesystem::path& folder) override { opened.push_back(folder); }
    std::vector<std::filesystem::path> opened;
};

TEST(RevealOutputFolder, ShowsCompressedOrElseTheFolderAboveTheOutputRoot) {
    test::ModelHarness h;
    RecordingDesktop desktop;
    auto options = h.options();
    // The model keeps a plain pointer, so the desktop is declared before the model and is
    // destroyed after it.
    options.desktop = &desktop;
    auto model = h.start(std::move(options));

    model->revealOutputFolder();
    // The trailing slash matters: the parent path of "out/" is "out" itself, so the slash has to
    // go before the folder above is taken. As "out" does not exist yet, the second reveal shows
    // the test's folder again.
    h.settings.setOutputRootPath((h.folder / "out").string() + "/");
    model->revealOutputFolder();
    std::filesystem::create_directories(h.folder / "out" / "Compressed");
    model->revealOutputFolder();
    EXPECT_EQ(desktop.opened, (std::vector<std::filesystem::path>{h.folder.path(), h.folder.path(), h.folder / "out" / "Compressed"}));
}

} // namespace
} // namespace shrinkwell
