/*
 * Exercises the editor model for the archive layout, whose rows are a file name and up to five
 * folder levels, each a list of tokens and texts. Tests insert parts directly or drop payload
 * strings such as "pb-token:year", then compare the row, the focused row and the text being
 * edited. Row changes go through shared rules for spacing, separators and merging of texts, so one
 * expectation often covers several of them. Text typing is a state of its own: it opens on
 * insertion and the row is tidied when it finishes.
 */
#include "appmodel/layout/OriginalsLayoutEditorModel.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using Parts = std::vector<TemplatePart>;
const TemplateField nameRow = TemplateField::name();
const TemplateField level0 = TemplateField::level(0);
// Levels count from zero and keep that number in their key, so this is the second folder,
// "{year}-{month}" in layoutWithName, and its key is folder1.
const TemplateField level1 = TemplateField::level(1);

TemplatePart tok(NameToken t) { return TemplatePart::token(t); }
TemplatePart txt(std::string s) { return TemplatePart::text(std::move(s)); }

OriginalsLayout layoutWithName(Parts name) {
    OriginalsLayout layout;
    layout.usesFolders = true;
    layout.folders = {NameTemplate("{year}"), NameTemplate("{year}-{month}")};
    layout.name = NameTemplate(std::move(name));
    return layout;
}

TEST(TemplateField, KeysRoundTripAndMalformedKeysGiveNoField) {
    EXPECT_EQ(TemplateField::level(2).key(), "folder2");
    EXPECT_EQ(TemplateField::fromKey("folder2"), TemplateField::level(2));
    EXPECT_EQ(TemplateField::fromKey("name"), nameRow);
    // Parsing is strict about case, spaces and trailing characters, and a level needs its number.
    for (const char* bad : {"folder", "folderx", "folder1x", "Name", "names", "", "folder 1"})
        EXPECT_FALSE(TemplateField::fromKey(bad)) << bad;
}

TEST(OriginalsLayoutEditorModel, StartsWithTwoDefaultLevelsKeepingFolderUseOff) {
    OriginalsLayout layout;
    layout.name = NameTemplate("{name}");
    OriginalsLayoutEditorModel model(layout);
    EXPECT_FALSE(model.layout().usesFolders);
    EXPECT_EQ(model.layout().folders, (std::vector<NameTemplate>{NameTemplate("{year}"), NameTemplate("{year}-{month}")}));
    // With folders off the focus starts on the name row. A layout that uses folders starts on
    // level0, as the test of malformed payloads expects.
    EXPECT_EQ(model.focus(), nameRow);
    EXPECT_FALSE(model.editing());
}

TEST(OriginalsLayoutEditorModel, TokenInsertionAddsASpaceOnlyAfterAToken) {
    OriginalsLayoutEditorModel model(layoutWithName({}));
    model.insert(tok(NameToken::year), nameRow);
    model.insert(tok(NameToken::year), nameRow);
    // The second token lands behind the first, so a space is put between them. The empty row gave
    // the first one none.
    EXPECT_EQ(model.parts(nameRow), (Parts{tok(NameToken::year), txt(" "), tok(NameToken::year)}));

    model.setParts({tok(NameToken::day), txt("-")}, nameRow);
    // What stands before the insertion point decides: at index 0 there is nothing, and at index 3
    // there is the "-", so neither drop adds a space.
    model.drop("pb-token:month", nameRow, 0); // in front of a token
    model.drop("pb-token:year", nameRow, 3);  // after a text
    EXPECT_EQ(model.parts(nameRow), (Parts{tok(NameToken::month), tok(NameToken::day), txt("-"), tok(NameToken::year)}));
    EXPECT_EQ(model.focus(), nameRow);
}

TEST(OriginalsLayoutEditorModel, InsertingIntoALevelTurnsFoldersOnAndClampsTheIndex) {
    OriginalsLayout layout = layoutWithName({tok(NameToken::name)});
    layout.usesFolders = false;
    OriginalsLayoutEditorModel model(layout);
    // Index 99 is cut to the end of the three-part row. The camera token then follows a token and
    // gets its space.
    model.insert(tok(NameToken::camera), level1, 99);
    EXPECT_TRUE(model.layout().usesFolders);
    EXPECT_EQ(model.layout().folders[1].string(), "{year}-{month} {camera}");
    // A negative index is cut to 0, where nothing stands before the new token and no space is
    // added.
    model.insert(tok(NameToken::kind), level1, -4);
    EXPECT_EQ(model.layout().folders[1].string(), "{kind}{year}-{month} {camera}");
    EXPECT_EQ(model.focus(), level1);
}

TEST(OriginalsLayoutEditorModel, RemovingATokenTrimsSeparatorsAtTheRowEndsOnly) {
    const Parts ymd{tok(NameToken::year), txt("-"), tok(NameToken::month), txt("_"), tok(NameToken::day)};
    struct Case { Parts row; int index; Parts expected; };
    // Removing the month from year "-" month leaves "-" at the end, so it goes too. In the middle
    // nothing is trimmed: taking the month out of ymd joins its neighbours to "-_". In the last
    // row the removed part is the text itself, and "a" stays because it stands between tokens.
    const Case cases[] = {
        {{tok(NameToken::year), txt("-"), tok(NameToken::month)}, 2, {tok(NameToken::year)}},
        {{tok(NameToken::year), txt("-"), tok(NameToken::month)}, 0, {tok(NameToken::month)}},
        {ymd, 2, {tok(NameToken::year), txt("-_"), tok(NameToken::day)}},
        {{tok(NameToken::year), txt("-"), tok(NameToken::month)}, 1, {tok(NameToken::year), tok(NameToken::month)}},
        {{txt("."), tok(NameToken::year), txt("a"), tok(NameToken::month)}, 0, {tok(NameToken::year), txt("a"), tok(NameToken::month)}},
    };
    for (const auto& c : cases) {
        OriginalsLayoutEditorModel model(layoutWithName(c.row));
        model.remove(c.index, nameRow);
        EXPECT_EQ(model.parts(nameRow), c.expected) << NameTemplate(c.row).string() << " at " << c.index;
    }
    OriginalsLayoutEditorModel model(layoutWithName(ymd));
    // Removal ignores an index outside the row, unlike insertion, which clamps it. Clamping here
    // would delete a part nobody pointed at.
    model.remove(5, nameRow);
    model.remove(-1, nameRow);
    EXPECT_EQ(model.parts(nameRow), ymd);
}

TEST(OriginalsLayoutEditorModel, ATextTileOpensForTypingAndFinishingNormalisesTheRow) {
    OriginalsLayoutEditorModel model(layoutWithName({tok(NameToken::name), txt("_")}));
    model.drop("pb-text:Text", nameRow, 1);
    ASSERT_EQ(model.editing(), (OriginalsLayoutEditorModel::Editing{nameRow, 1}));
    model.typeText("{a}/b");
    // While typing, the raw text is kept and stays apart from the "_" beside it, so the edited
    // index remains right.
    EXPECT_EQ(model.parts(nameRow), (Parts{tok(NameToken::name), txt("{a}/b"), txt("_")}));
    model.finishEditing();
    EXPECT_FALSE(model.editing());
    // Finishing drops the braces and the slash, which turns "{a}/b" into "ab", and then merges it
    // with the following "_".
    EXPECT_EQ(model.parts(nameRow), (Parts{tok(NameToken::name), txt("ab_")}));

    model.insert(txt("-"), nameRow);
    // A text left empty disappears when the edit finishes, so the row is back to what it was
    // before the insertion.
    model.typeText("");
    model.finishEditing();
    EXPECT_EQ(model.parts(nameRow), (Parts{tok(NameToken::name), txt("ab_")}));
}

TEST(OriginalsLayoutEditorModel, MovingAChipWithinARow) {
    const Parts row{tok(NameToken::year), tok(NameToken::month), tok(NameToken::day), tok(NameToken::name)};
    struct Case { int to; Parts expected; };
    const Case cases[] = {
        {3, {tok(NameToken::year), tok(NameToken::day), tok(NameToken::month), tok(NameToken::name)}},
        {1, row},
        {2, row},
        {0, {tok(NameToken::month), tok(NameToken::year), tok(NameToken::day), tok(NameToken::name)}},
        {40, {tok(NameToken::year), tok(NameToken::day), tok(NameToken::name), tok(NameToken::month)}},
    };
    for (const auto& c : cases) {
        OriginalsLayoutEditorModel model(layoutWithName(row));
        // The target is a gap counted before the chip is taken out. Moving part 1 to gap 3 puts it
        // behind the day, at index 2 of the new row. Gaps 1 and 2 lie on either side of the chip
        // itself and change nothing; 40 is cut to the end.
        model.drop(DragPayload::part(nameRow, 1), nameRow, c.to);
        EXPECT_EQ(model.parts(nameRow), c.expected) << "to " << c.to;
    }
}

TEST(OriginalsLayoutEditorModel, MovingAChipToAnotherRowNormalisesBoth) {
    OriginalsLayoutEditorModel model(layoutWithName({tok(NameToken::name)}));
    model.drop("pb-part:folder1:1", nameRow, 0); // the "-" of {year}-{month}
    // Both tokens now touch. The automatic space belongs to inserting a token and is not added
    // when a part is taken away.
    EXPECT_EQ(model.layout().folders[1].parts, (Parts{tok(NameToken::year), tok(NameToken::month)}));
    EXPECT_EQ(model.parts(nameRow), (Parts{txt("-"), tok(NameToken::name)}));
    EXPECT_EQ(model.focus(), nameRow);
    // A moved text does not open for typing, unlike a new text tile.
    EXPECT_FALSE(model.editing());
}

TEST(OriginalsLayoutEditorModel, MalformedPayloadsChangeNothing) {
    const OriginalsLayout start = layoutWithName({tok(NameToken::name), txt("_"), tok(NameToken::photosID)});
    for (const char* payload : {"pb-token:nope", "pb-part:name", "pb-part:name:1:2", "pb-part:title:1",
                                "pb-part:name:x", "pb-part:name:9", "pb-part:folder7:0", "hello", ""}) {
        OriginalsLayoutEditorModel model(start);
        model.drop(payload, nameRow, 0);
        model.dropOnPalette(payload);
        // The comparison is with a fresh model and not with start, so anything the constructor
        // does to a layout counts on both sides.
        EXPECT_EQ(model.layout(), [&] { OriginalsLayoutEditorModel m(start); return m.layout(); }()) << payload;
        EXPECT_EQ(model.focus(), level0) << payload;
    }
    OriginalsLayoutEditorModel model(start);
    // Dropping a placed part on the palette deletes it. Part 2 goes and the "_" before it is
    // trimmed as a trailing separator, leaving the name token.
    model.dropOnPalette("pb-part:name:2");
    EXPECT_EQ(model.parts(nameRow), (Parts{tok(NameToken::name)}));
    // A tile that was never in a row has nothing to delete, so the row stays.
    model.dropOnPalette("pb-text:x");
    EXPECT_EQ(model.parts(nameRow), (Parts{tok(NameToken::name)}));
}

TEST(OriginalsLayoutEditorModel, LevelsAreCappedAtFiveAndRemovalMovesFocus) {
    OriginalsLayoutEditorModel model(layoutWithName({}));
    // Two levels exist already, so three of the six calls take effect and the rest are ignored.
    // The focus follows the last added level, index 4.
    for (int i = 0; i < 6; ++i) model.addLevel();
    EXPECT_EQ(model.layout().folders.size(), 5u);
    EXPECT_EQ(model.focus(), TemplateField::level(4));
    model.removeLevel(3);
    // Removing level 3 moves the focus to the level before it.
    EXPECT_EQ(model.focus(), TemplateField::level(2));
    model.removeLevel(7);
    EXPECT_EQ(model.layout().folders.size(), 4u);
    while (!model.layout().folders.empty()) model.removeLevel(0);
    // Without levels folder use is switched off, and the focus falls back to the name row, which
    // always exists.
    EXPECT_FALSE(model.layout().usesFolders);
    EXPECT_EQ(model.focus(), nameRow);
}

// A preset with fewer levels must not leave focus on a level that is gone, and a tile click
// aimed at a missing level must change nothing at all.
TEST(OriginalsLayoutEditorModel, FocusFollowsAPresetThatCutsLevelsAndMissingRowsTakeNothing) {
    OriginalsLayoutEditorModel model(layoutWithName({tok(NameToken::name)}));
    model.addLevel();
    ASSERT_EQ(model.focus(), TemplateField::level(2));
    OriginalsLayout preset = model.layout();
    preset.folders = folders(OriginalsLayout::FolderPreset::yearMonth);
    model.setLayout(preset);
    // The focused level 2 is gone, so the focus moves to the preset's last level. Its index is
    // computed from the preset's size, not written out.
    EXPECT_EQ(model.focus(), TemplateField::level(static_cast<int>(preset.folders.size()) - 1));

    OriginalsLayout before = model.layout();
    // Folder use is switched off first because inserting into a level turns it on; an insertion
    // that went partly through would show here.
    before.usesFolders = false;
    model.setLayout(before);
    int changes = 0;
    auto connection = model.changed.connect([&] { ++changes; });
    model.insert(txt("x"), TemplateField::level(9));
    EXPECT_EQ(model.layout(), before);
    EXPECT_FALSE(model.editing());
    EXPECT_EQ(changes, 0);
}

TEST(OriginalsLayoutEditorModel, RemovingTheLevelBeingEditedEndsTheEdit) {
    OriginalsLayoutEditorModel model(layoutWithName({}));
    model.insert(txt("x"), level1);
    ASSERT_TRUE(model.editing());
    // The edited row was index 1 and moves to index 0, so an edit kept open would point at the
    // wrong row. The text already inserted stays.
    model.removeLevel(0);
    EXPECT_FALSE(model.editing());
    EXPECT_EQ(model.layout().folders.back().string(), "{year}-{month}x");
}

TEST(OriginalsLayoutEditorModel, SeparatorTest) {
    // Each character must be a separator, so "_.," passes and "-a" does not; an empty text is
    // none. The middle dot takes two bytes in UTF-8, so it has to be matched as a whole character.
    for (const char* yes : {" ", "-", "_.,", "\u00B7", " - "}) EXPECT_TRUE(OriginalsLayoutEditorModel::isSeparator(yes)) << yes;
    for (const char* no : {"", "a", "-a", "/", "\u00C2"}) EXPECT_FALSE(OriginalsLayoutEditorModel::isSeparator(no)) << no;
}

} // namespace
} // namespace shrinkwell
