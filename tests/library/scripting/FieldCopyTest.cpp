// Copying titles, captions and keywords onto a copy: the plan, the read-back check, and whole copies
// on a real library.
#include "library/scripting/FieldCopy.h"

#include "library/CaptionAndKeywords.h"

#include "../LibraryServiceFixture.h"
#include "ScriptingFixture.h"

#include "FieldsPrinting.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::PhotosScripting;
using namespace shrinkwell::test;
using Keywords = std::vector<std::string>;

// Each row hands plan the original's fields, the copy's fields and the keywords to add, then
// compares the fields to write and a flag for emptying the copy's caption. The flag has to exist
// because an empty caption among the fields means "leave the caption alone", so emptying cannot be
// said there.
TEST(FieldCopyPlan, MergesKeywordsAndClearsAMarkerCaption) {
    struct Case {
        const char* name;
        Fields original, copy;
        Keywords adding;
        CopyPlan expected;
    };
    // Blanks around a marker are ignored but its case is not, so " Pressbloom \n" is emptied and
    // "pressbloom" stays. The flag is false when the original has a caption, which overwrites the
    // marker anyway. Only the added keywords are checked for repeats: {Beach, Pressbloom} plus
    // {Pressbloom, Compressed} gains just Compressed, while the original's {a, a} is kept as it
    // is.
    const Case cases[] = {
        {"marker caption with blanks is emptied", {"T", "", {}}, {"", " Pressbloom \n", {}}, {}, {{"T", "", {}}, true}},
        {"an earlier marker too", {"", "", {}}, {"", "Parcelwick", {}}, {}, {{"", "", {}}, true}},
        {"case matters", {"", "", {}}, {"", "pressbloom", {}}, {}, {{"", "", {}}, false}},
        {"an original caption wins", {"", "At sea", {}}, {"", "Pressbloom", {}}, {}, {{"", "At sea", {}}, false}},
        {"merged keywords keep the original's order",
         {"", "", {"Beach", "Pressbloom"}}, {}, {"Pressbloom", "Compressed"}, {{"", "", {"Beach", "Pressbloom", "Compressed"}}, false}},
        {"the original's own repeats stay", {"", "", {"a", "a"}}, {}, {"a"}, {{"", "", {"a", "a"}}, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan(c.original, c.copy, c.adding), c.expected);
    }
}

// A field that was written empty is not compared, since nothing was asked of the library there.
// Keywords are compared as a set, so {a, a, b} written and {b, a} read back agree.
TEST(FieldCopyPlan, MismatchesNameEveryDifference) {
    struct Case {
        const char* name;
        Fields written, readBack;
        bool cleared;
        Keywords issues;
    };
    // In the "caption not cleared" row the written fields are empty, so the cleared flag alone
    // turns the leftover caption into an issue. When everything differs, the issues come as title,
    // caption, keywords, and the caption's sentence quotes neither text.
    const Case cases[] = {
        {"all as written, keywords reordered and once", {"T", "C", {"a", "a", "b"}}, {"T", "C", {"b", "a"}}, false, {}},
        {"nothing written, anything read", {}, {"X", "Y", {"z"}}, false, {}},
        {"caption not cleared", {}, {"", "Pressbloom", {}}, true, {"Imported copy: the caption “Pressbloom” could not be cleared."}},
        {"everything differs",
         {"Dawn", "At sea", {"a", "b"}},
         {"Dusk", "Ashore", {"a"}},
         false,
         {"Imported copy: title reads “Dusk” instead of “Dawn”.", "Imported copy: caption differs from the original after copying.",
          "Imported copy: keywords are a instead of a, b."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mismatches(c.written, c.readBack, c.cleared), c.issues);
    }
}

namespace {
// Holds one photo file from which both the original and the copy are added, so the two assets
// differ only in the fields a test gives them.
class FieldCopy : public SharedLibraryTest {
protected:
    // The fields are set while the asset is being created, so they are part of the addition and
    // cause no later change that a test could count by mistake.
    std::string add(const Fields& fields) {
        return addAsset(*library, {{1, photo}}, [&](photos::AssetCreation& c) {
            c.title = fields.title;
            c.caption = fields.caption;
            c.keywords = fields.keywords;
        });
    }
    // Fetches the asset again on each call, which shows what the library holds after a copy,
    // independent of what copyFields reports.
    Fields fieldsOf(const std::string& identifier) {
        auto asset = fetch(identifier);
        return {asset.title, asset.caption, asset.keywords};
    }
    std::filesystem::path photo = generatedPhoto();
};
const Keywords adding{"Pressbloom", "Compressed"};
} // namespace

// The copy's keyword "Old" disappears because the merged list is built from the original's
// keywords and replaces the copy's whole list.
TEST_F(FieldCopy, CopiesAllThreeFieldsAndChecksThem) {
    SKIP_WITHOUT(photo);
    auto original = add({"Dawn", "At sea", {"Beach"}});
    auto copy = add({"", "", {"Old"}});
    auto result = copyFields(original, copy, adding);
    EXPECT_EQ(result, CopyResult::copied({"Dawn", "At sea", {"Beach", "Pressbloom", "Compressed"}}, {}));
    EXPECT_EQ(fieldsOf(copy), (Fields{"Dawn", "At sea", {"Beach", "Pressbloom", "Compressed"}})) << "the copy's own keywords go";
}

TEST_F(FieldCopy, EmptiesAMarkerCaptionAndWritesNoTitleItHasNot) {
    SKIP_WITHOUT(photo);
    auto original = add({"", "", {}});
    auto copy = add({"Copy title", " Pressbloom ", {}});
    // The result tells what was written, not what the copy now holds: its title is empty here
    // although the copy still reads "Copy title".
    EXPECT_EQ(copyFields(original, copy, adding), CopyResult::copied({"", "", adding}, {}));
    EXPECT_EQ(fieldsOf(copy), (Fields{"Copy title", "", adding}));
}

// "Mine" is no marker, the original has no fields and no keywords are added, so the plan is empty.
TEST_F(FieldCopy, NothingToWriteMakesNoChangeButStillChecks) {
    SKIP_WITHOUT(photo);
    auto original = add({"", "", {}});
    auto copy = add({"", "Mine", {}});
    // Taken after both additions, so the changes counted below can come only from copyFields.
    const auto before = library->currentChangeToken();
    EXPECT_EQ(copyFields(original, copy, {}), CopyResult::copied({}, {}));
    EXPECT_EQ(library->changesSince(before)->size(), 0u);
}

// The same pair of assets serves each step. The steps that fail come first, so the copy is still
// without a caption and keywords when the last step writes them.
TEST_F(FieldCopy, FailuresAndTitleTroubleAreReported) {
    SKIP_WITHOUT(photo);
    auto original = add({"Dawn", "At sea", {}});
    auto copy = add({});
    EXPECT_EQ(copyFields(original, "00000000-1111-4222-8333-444444444444/L0/001", adding),
              CopyResult::failed(Outcome::failed(0, "the original or the copy is not in the library")));

    // Each fault hits the next change only, so it is armed right before the call it is meant for.
    // The library's own "Refused." does not show up in the outcome.
    library->faults().failNextChange("Refused.");
    EXPECT_EQ(copyFields(original, copy, adding), CopyResult::failed(Outcome::failed(0, "the library did not save the caption and keywords")));
    // A full disk is said as one, naming the library.
    library->faults().fillDiskDuringNextChange();
    auto full = copyFields(original, copy, adding);
    ASSERT_EQ(full.kind, CopyResult::Kind::failed);
    EXPECT_EQ(full.outcome.warning("Caption and keywords weren't copied"),
              "Caption and keywords weren't copied: There is not enough free space for the photo library \u201C" +
                  library->folder().string() +
                  "\u201D. Nothing was changed. Free some space and try again. Then use “Copy Titles and Captions Again”.");

    // The title's write answers with an error that has no number: caption and keywords stay copied,
    // and the title is reported as not copied, never as written.
    {
        // Stands in for the handler calls until the block ends. The caption and keywords still
        // arrive, which shows that the title alone goes through the transport here. The title is
        // left out of the reported fields because it was not written.
        ScriptedTransport transport({ScriptError{std::nullopt, "Photos got an error."}, {}});
        auto result = copyFields(original, copy, adding);
        ASSERT_EQ(result.kind, CopyResult::Kind::copied);
        EXPECT_EQ(result.fields, (Fields{"", "At sea", adding}));
        // The "(0)" is the number given to an error that came without one.
        EXPECT_EQ(result.issues, (Keywords{"The title wasn't copied (caption and keywords were): the library reported “Photos got an error.” (0). "
                                           "Use “Copy Titles and Captions Again”."}));
    }
    EXPECT_EQ(fieldsOf(copy).title, "");
}
