// Name templates, the originals layout with its presets and stored form, and kinds of originals.
#include "model/settings/OriginalsLayout.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace shrinkwell;
using Parts = std::vector<TemplatePart>;
using FolderPreset = OriginalsLayout::FolderPreset;
using NamePreset = OriginalsLayout::NamePreset;

namespace {
// These wrappers keep the case tables short. Neither one parses, so txt can hold braces or nothing
// at all, which a parsed template would not contain in that form.
TemplatePart tok(NameToken t) { return TemplatePart::token(t); }
TemplatePart txt(const char* s) { return TemplatePart::text(s); }
} // namespace

TEST(NameTemplate, ParsesTokensTextAndStrayBraces) {
    // Each case gives the input, the parts expected from it, and the string written back, which
    // differs from the input wherever braces were dropped.
    struct Case { const char* input; Parts parts; const char* string; };
    const Case cases[] = {
        {"", {}, ""},
        {"{name}__{photosID}", {tok(NameToken::name), txt("__"), tok(NameToken::photosID)}, "{name}__{photosID}"},
        {"{date} {time}", {tok(NameToken::date), txt(" "), tok(NameToken::time)}, "{date} {time}"},
        {"{year}{month}", {tok(NameToken::year), tok(NameToken::month)}, "{year}{month}"},
        // Case-sensitive names: an unknown name loses its braces and joins the text around it.
        {"a {Year} b", {txt("a Year b")}, "a Year b"},
        {"x{bogus}{day}", {txt("xbogus"), tok(NameToken::day)}, "xbogus{day}"},
        // An unclosed brace is dropped, a stray closing brace disappears, doubled braces leave text.
        {"{year}-{mon", {tok(NameToken::year), txt("-mon")}, "{year}-mon"},
        {"a}b{", {txt("ab")}, "ab"},
        {"{{year}}", {txt("year")}, "year"},
        {"{}", {}, ""},
        // A brace with a combining mark on it is one character, not a delimiter.
        {"{\u0301year}", {txt("{\u0301year")}, "{\u0301year"},
    };
    for (const auto& c : cases) {
        NameTemplate t(std::string_view(c.input));
        EXPECT_EQ(t.parts, c.parts) << c.input;
        EXPECT_EQ(t.string(), c.string) << c.input;
        // Parsing the written string again must give an equal template, so a repaired name stays
        // stable when it is saved and loaded repeatedly. For example "{year}-{mon" becomes
        // "{year}-mon", and that reads back unchanged.
        EXPECT_EQ(NameTemplate(std::string_view(t.string())), t) << c.input;
    }
}

TEST(NameTemplate, TokensAndCleanText) {
    NameTemplate t = "{year}/{camera}-{year}";
    // Tokens come back in order of appearance with repeats kept, so year is listed twice; the text
    // between them is skipped.
    EXPECT_EQ(t.tokens(), (std::vector<NameToken>{NameToken::year, NameToken::camera, NameToken::year}));
    EXPECT_EQ(NameTemplate::cleanText("{a}}b{"), "ab");
    // Parts built directly keep what they hold, but the string form never writes braces in text.
    NameTemplate built(Parts{txt("a{b"), txt(""), tok(NameToken::day)});
    // The brace inside the text is removed on writing and the empty part adds nothing, so three
    // parts become "ab{day}". Otherwise the stored string could be read back as a different token.
    EXPECT_EQ(built.string(), "ab{day}");
    EXPECT_EQ(std::hash<NameTemplate>()(NameTemplate("{day}")), std::hash<NameTemplate>()(NameTemplate("{day}")));
}

TEST(NameTemplate, StoredAsItsStringAndAnyStringDecodes) {
    NameTemplate t = "{date} {time}";
    EXPECT_EQ(Json(t), Json("{date} {time}"));
    EXPECT_EQ(Json("{date} {time}").get<NameTemplate>(), t);
    // Malformed text is repaired on decoding, not rejected: both braces vanish and an empty
    // template is left. A value that is not a string, such as 3, does throw.
    EXPECT_EQ(Json("{{").get<NameTemplate>(), NameTemplate());
    EXPECT_THROW(Json(3).get<NameTemplate>(), JsonFormatError);
}

TEST(NameToken, VocabularyInDeclaredOrder) {
    // Adding or removing a token means updating this count.
    ASSERT_EQ(allNameTokens.size(), 19u);
    for (NameToken t : allNameTokens) {
        NameToken back;
        // ASSERT is needed here, since back is uninitialised until the lookup succeeds and the
        // next line reads it.
        ASSERT_TRUE(fromRaw(rawValue(t), &back));
        EXPECT_EQ(back, t);
    }
    NameToken none;
    // Lookup is case-sensitive, in line with the parser, which treats {Year} as plain text.
    EXPECT_FALSE(fromRaw("Year", &none));
    EXPECT_EQ(title(NameToken::name), "Original Name");
    EXPECT_EQ(symbol(NameToken::photosID), "touchid");
    EXPECT_EQ(example(NameToken::rating), "\u2605\u2605\u2605");
    EXPECT_EQ(group(NameToken::weekday), NameTokenGroup::date);
    EXPECT_EQ(group(NameToken::format), NameTokenGroup::file);
    EXPECT_EQ(group(NameToken::orientation), NameTokenGroup::photo);
    EXPECT_EQ(rawValue(NameTokenGroup::photo), "Photo");
    EXPECT_EQ(Json(NameToken::monthName), Json("monthName"));
}

TEST(OriginalsLayout, StandardLayoutAndItsStoredForm) {
    // Folders are switched off, yet two folder templates are kept, so switching them on gives a
    // usable layout at once. The switch wins over the list: the preset is oneFolder and there are
    // no active folders, whatever the list holds.
    OriginalsLayout standard = OriginalsLayout::standard();
    EXPECT_FALSE(standard.usesFolders);
    EXPECT_EQ(standard.folderPreset(), FolderPreset::oneFolder);
    EXPECT_TRUE(standard.activeFolders().empty());
    EXPECT_EQ(standard.folders.size(), 2u);
    EXPECT_EQ(standard.namePreset(), NamePreset::nameAndID);
    EXPECT_FALSE(standard.needsNumber());

    Json stored = standard;
    EXPECT_EQ(dumpJson(stored), R"({"usesFolders":false,"folders":["{year}","{year}-{month}"],"name":"{name}__{photosID}"})");
    EXPECT_EQ(stored.get<OriginalsLayout>(), standard);
    EXPECT_EQ(std::hash<OriginalsLayout>()(stored.get<OriginalsLayout>()), std::hash<OriginalsLayout>()(standard));
}

TEST(OriginalsLayout, DecodingNeedsEveryKeyWithItsType) {
    // The first three texts each lack one key; the next four have a wrong type, down to a number
    // inside the folder list; the last is not an object. All are valid JSON, so the exception
    // comes from decoding and not from parsing.
    const char* bad[] = {
        R"({"folders":[],"name":"{name}"})",
        R"({"usesFolders":true,"name":"{name}"})",
        R"({"usesFolders":true,"folders":[]})",
        R"({"usesFolders":"yes","folders":[],"name":"{name}"})",
        R"({"usesFolders":true,"folders":"{year}","name":"{name}"})",
        R"({"usesFolders":true,"folders":[1],"name":"{name}"})",
        R"({"usesFolders":true,"folders":[],"name":null})",
        R"([])",
    };
    for (const char* text : bad) EXPECT_THROW(parseJson(text)->get<OriginalsLayout>(), JsonFormatError) << text;

    // Unknown keys are ignored. The folder "{" is not an error but decodes to an empty template,
    // and it stays in the list.
    auto layout = parseJson(R"({"usesFolders":true,"folders":["{camera}","{"],"name":"{number}","extra":1})")
                      ->get<OriginalsLayout>();
    EXPECT_EQ(layout.folders, (std::vector<NameTemplate>{"{camera}", NameTemplate()}));
    EXPECT_TRUE(layout.needsNumber());
}

TEST(OriginalsLayout, PresetsAndActiveFolders) {
    // Folders are always on in layouts built here, so an empty list matches no preset: oneFolder
    // is defined by the switch being off.
    auto withFolders = [](std::vector<NameTemplate> folders) {
        return OriginalsLayout{.usesFolders = true, .folders = std::move(folders), .name = "{name}"};
    };
    EXPECT_EQ(withFolders({}).folderPreset(), std::nullopt);
    EXPECT_EQ(withFolders({"{year}", "{year}-{month}"}).folderPreset(), FolderPreset::yearMonth);
    EXPECT_EQ(withFolders({"{year}", "{year}-{month}", "{day}"}).folderPreset(), FolderPreset::yearMonthDay);
    EXPECT_EQ(withFolders({"{camera}", "{year}"}).folderPreset(), FolderPreset::cameraYear);
    // Order matters, since each entry is one folder level: camera then year is a preset, year then
    // camera is not.
    EXPECT_EQ(withFolders({"{year}", "{camera}"}).folderPreset(), std::nullopt);
    // Each preset's own folder list must be recognised as that preset. The switch has to be set to
    // match, or oneFolder would fail.
    for (FolderPreset p : allFolderPresets) {
        OriginalsLayout l = withFolders(folders(p));
        l.usesFolders = p != FolderPreset::oneFolder;
        EXPECT_EQ(l.folderPreset(), p) << rawValue(p);
    }

    // Folders that would have an empty name are skipped, both a template without parts and one
    // whose single part is empty text. The part count alone therefore does not tell whether a
    // folder is active.
    OriginalsLayout l = withFolders({NameTemplate(), NameTemplate(Parts{txt("")}), "{year}", "x"});
    EXPECT_EQ(l.activeFolders(), (std::vector<NameTemplate>{"{year}", "x"}));

    for (NamePreset p : allNamePresets) {
        OriginalsLayout named;
        named.name = nameTemplate(p);
        EXPECT_EQ(named.namePreset(), p) << rawValue(p);
    }
    OriginalsLayout custom;
    custom.name = "{time} {date}";
    EXPECT_EQ(custom.namePreset(), std::nullopt);
    // One number token anywhere in the name is enough, also with text in front of it.
    custom.name = "IMG {number}";
    EXPECT_TRUE(custom.needsNumber());
}

TEST(OriginalFacts, KindFromSubtypeBitsFirstMatchWins) {
    using K = OriginalFacts::Kind;
    // The video flag decides which bits are looked at: 0x200000 makes a video cinematic but leaves
    // a photo a plain photo, and 0x8 makes a photo a Live Photo but leaves a video a plain video.
    struct Case { bool video; uint64_t bits; K kind; };
    // Most rows set two bits that would each give a kind, which fixes the order of the checks. For
    // videos it is cinematic, slo-mo, time-lapse; for photos screenshot, Live Photo, portrait,
    // panorama.
    const Case cases[] = {
        {true, 0x200000 | 0x20000, K::cinematic}, {true, 0x20000 | 0x40000, K::slomo},
        {true, 0x40000, K::timelapse},            {true, 0x8, K::video},
        {false, 0x4 | 0x8, K::screenshot},         {false, 0x8 | 0x10, K::livePhoto},
        {false, 0x10 | 0x1, K::portrait},          {false, 0x1, K::panorama},
        {false, 0x200000, K::photo},
    };
    for (const auto& c : cases) EXPECT_EQ(OriginalFacts::kindFrom(c.video, c.bits), c.kind) << c.bits;
    EXPECT_EQ(rawValue(K::slomo), "Slo-mo");
    EXPECT_TRUE(isVideoKind(K::timelapse));
    // A Live Photo counts as a photo here.
    EXPECT_FALSE(isVideoKind(K::livePhoto));

    OriginalFacts a;
    a.originalName = "IMG_1.HEIC";
    a.albums = {"Lisbon"};
    OriginalFacts b = a;
    EXPECT_EQ(std::hash<OriginalFacts>()(a), std::hash<OriginalFacts>()(b));
    // The album list is part of equality. For the changed copy just inequality is checked, not a
    // different hash, because collisions are allowed.
    b.albums.clear();
    EXPECT_NE(a, b);
    std::unordered_set<OriginalFacts> set{a, b};
    EXPECT_EQ(set.size(), 2u);
}
