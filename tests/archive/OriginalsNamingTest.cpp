// Folder names and stems of saved originals: token values, rendering, sanitising, free stems, plans.
#include "archive/OriginalsNaming.h"

#include "runtime/Dates.h"
#include "runtime/Utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace shrinkwell;
using namespace shrinkwell::OriginalsNaming;

namespace {

// Leaves every other fact at its default, which the tests below rely on: no date, no camera, no
// Photos identifier, and the kind "Photo".
OriginalFacts facts(std::string name = "IMG_4521.HEIC") {
    OriginalFacts f;
    f.originalName = std::move(name);
    return f;
}

OriginalsLayout layout(std::vector<NameTemplate> folders, NameTemplate name) {
    OriginalsLayout l;
    l.usesFolders = true;
    l.folders = std::move(folders);
    l.name = std::move(name);
    return l;
}

// 2026-11-20 22:30:05 UTC, a Friday; eight hours east it is already Saturday the 21st.
TimePoint friday() { return *fromUtc(2026, 11, 20, 22, 30, 5); }

// Sets the time zone of the whole process for one scope and puts the old one back at the end, even
// when a check leaves the test early. Two of these must not overlap on different threads.
class LocalZone {
public:
    explicit LocalZone(const char* tz) {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid once the variable changes.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~LocalZone() {
        // A variable that was not set before is removed again instead of being left empty, since
        // an empty TZ has a meaning of its own.
        if (saved_) setenv("TZ", saved_->c_str(), 1); else unsetenv("TZ");
        tzset();
    }
private:
    std::optional<std::string> saved_;
};

} // namespace

TEST(OriginalsNaming, TokenValues) {
    OriginalFacts f = facts(" IMG_4521 .heic");
    f.creationDate = friday();
    // Eight hours on 22:30:05 gives 06:30:05 on the next day, so day, date, time and weekday must
    // all move together. A token that ignored the offset would show the 20th or Friday.
    f.timeZoneOffset = 8 * 3600;
    f.photosIdentifier = "DC583B27-4F1A-4C2B-9E1D-0123456789AB/L0/001";
    f.camera = "  iPhone 16 Pro\n";
    f.isFavorite = true;
    f.kind = OriginalFacts::Kind::livePhoto;
    // 4032 x 3024 is 12,192,768 pixels, which gives "12 MP"; width greater than height gives
    // "Horizontal".
    f.pixelWidth = 4032;
    f.pixelHeight = 3024;
    struct Case { NameToken token; std::optional<std::string> expected; };
    const Case cases[] = {
        {NameToken::year, "2026"},          {NameToken::month, "11"},
        {NameToken::monthName, "November"}, {NameToken::day, "21"},
        {NameToken::date, "2026-11-21"},    {NameToken::time, "06.30.05"},
        {NameToken::weekday, "Saturday"},   {NameToken::name, "IMG_4521"},
        {NameToken::number, "0001"},        {NameToken::photosID, "dc583b27"},
        {NameToken::format, "HEIC"},        {NameToken::camera, "iPhone 16 Pro"},
        {NameToken::lens, std::nullopt},    {NameToken::kind, "Live Photo"},
        {NameToken::favorite, "Favorite"},  {NameToken::album, std::nullopt},
        {NameToken::rating, std::nullopt},  {NameToken::resolution, "12 MP"},
        {NameToken::orientation, "Horizontal"},
    };
    // The number passed is 0, yet the expected text is "0001": numbering starts at one, and
    // anything lower is raised to it.
    for (const auto& c : cases) EXPECT_EQ(value(c.token, f, 0), c.expected) << rawValue(c.token);

    EXPECT_EQ(value(NameToken::number, f, 1), "0001");
    // Four digits are a minimum width, so larger numbers are written in full.
    EXPECT_EQ(value(NameToken::number, f, 12345), "12345");
    f.photosIdentifier = "AbC";
    EXPECT_EQ(value(NameToken::photosID, f, 0), "abc");
    // The rating is capped at five stars. Its default, checked in the table above, gives no value
    // at all.
    f.rating = 7;
    EXPECT_EQ(value(NameToken::rating, f, 0), "\u2605\u2605\u2605\u2605\u2605");
    f.isFavorite = false;
    EXPECT_EQ(value(NameToken::favorite, f, 0), std::nullopt);
}

TEST(OriginalsNaming, DatesWithoutAZoneUseTheMachineZone) {
    LocalZone zone("UTC+5"); // POSIX sign: five hours west
    OriginalFacts f = facts();
    f.creationDate = friday();
    // 22:30:05 less five hours. The result must not depend on the zone of the machine running the
    // test, which is why LocalZone is set first.
    EXPECT_EQ(value(NameToken::time, f, 0), "17.30.05");
    f.timeZoneOffset = 999999; // no zone is that far out: fall back to the machine's
    // Taken literally, 999999 seconds is more than eleven days and would end on a Wednesday, so
    // "Friday" shows that the offset was ignored.
    EXPECT_EQ(value(NameToken::weekday, f, 0), "Friday");
}

TEST(OriginalsNaming, AlbumsSortNumbersByValueAndSkipBlankNames) {
    OriginalFacts f = facts();
    // Compared character by character, "Trip 10" would come first because '1' sorts before '9'.
    // Runs of digits are compared as numbers, so 9 precedes 10.
    f.albums = {"Trip 10", "Trip 9"};
    EXPECT_EQ(value(NameToken::album, f, 0), "Trip 9");
    f.albums = {" Trip 9 ", "Trip 10"};
    EXPECT_EQ(value(NameToken::album, f, 0), "Trip 9");
    f.albums = {"  ", "\n"};
    EXPECT_EQ(value(NameToken::album, f, 0), std::nullopt);
    EXPECT_EQ(folderComponents(layout({"{album}"}, "{name}"), f), std::vector<std::string>{"No Album"});
}

TEST(OriginalsNaming, Resolution) {
    using K = OriginalFacts::Kind;
    struct Case { K kind; int64_t w, h; std::optional<std::string> expected; };
    // The video cases follow the shorter side, so 1080x1920 is still "1080p" and a 2160 square is
    // "4K". Stills use rounded megapixels: 8064 x 6048 is about 48.8 million, giving 49, and 5000
    // x 9500 is 47.5 million, giving 48. A zero side means the size is unknown.
    const Case cases[] = {
        {K::video, 7680, 4320, "8K"},     {K::video, 3840, 2160, "4K"},   {K::slomo, 2160, 2160, "4K"},
        {K::video, 1920, 1080, "1080p"},  {K::cinematic, 1080, 1920, "1080p"},
        {K::photo, 8064, 6048, "49 MP"},  {K::photo, 640, 480, "<1 MP"},   {K::portrait, 5000, 9500, "48 MP"},
        {K::photo, 0, 480, std::nullopt},
    };
    for (const auto& c : cases) {
        OriginalFacts f = facts();
        f.kind = c.kind;
        f.pixelWidth = c.w;
        f.pixelHeight = c.h;
        EXPECT_EQ(value(NameToken::resolution, f, 0), c.expected) << c.w << "x" << c.h;
    }
    OriginalFacts square = facts();
    square.pixelWidth = square.pixelHeight = 100;
    EXPECT_EQ(value(NameToken::orientation, square, 0), "Square");
    square.pixelWidth = 50;
    EXPECT_EQ(value(NameToken::orientation, square, 0), "Vertical");
}

TEST(OriginalsNaming, RenderingDropsSeparatorsBesideEmptyTokens) {
    OriginalFacts local = facts("clip.mov");
    OriginalFacts dated = local;
    dated.creationDate = friday();
    dated.timeZoneOffset = 0;
    dated.photosIdentifier = "ABCDEF12-0000";
    struct Case { const char* templ; const OriginalFacts& f; const char* expected; };
    // A token without a value takes the separator beside it along, so no stray dash or underscore
    // is left. Missing dates collapse into one "Undated" however many date tokens there are, while
    // camera and lens each keep their own placeholder.
    const Case cases[] = {
        {"{name}__{photosID}", local, "clip"},
        {"{photosID}__{name}", local, "clip"},
        {"{name}__{photosID}", dated, "clip__abcdef12"},
        {"{year}-{month}", local, "Undated"},
        {"{date} {time}", local, "Undated"},
        {"{date} {time}", dated, "2026-11-20 22.30.05"},
        {"{favorite} - {rating} - {name}", local, "clip"},
        {"{favorite}{rating}-{name}", local, "clip"},
        {"{camera} {lens}", local, "Unknown Camera Unknown Lens"},
        {"IMG {number}", local, "IMG 0007"},
        {"  {kind}\t", local, "Photo"},
        {"{favorite}", local, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.templ, c.f, 7), c.expected) << c.templ;

    // Text parts given one by one, as the editor builds them, behave like one text.
    NameTemplate built(std::vector<TemplatePart>{TemplatePart::token(NameToken::favorite), TemplatePart::text("-"),
                                                 TemplatePart::text("x"), TemplatePart::token(NameToken::name)});
    // The favorite token is empty, so the "-" next to it goes, but the "x" from the following text
    // part is real text and stays.
    EXPECT_EQ(render(built, local, 1), "xclip");
}

TEST(OriginalsNaming, SanitizeMakesNamesEveryFileSystemAccepts) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    struct Case { std::string input; size_t max; std::string expected; };
    // Trimming happens after the cut as well: "abc. x" cut to five bytes is "abc. ", which then
    // loses its dot and space. A lone lead byte becomes U+FFFD. The literal before "c" is split
    // because "\x01c" would be read as one longer escape.
    const Case cases[] = {
        {"a/b:c  d", 200, "a-b-c d"},
        {"\\*?\"<>|", 200, "-------"},
        {". . .", 200, ""},
        {". name.", 200, "name"},
        {"..hidden  ..", 200, "hidden"},
        {"tab\there\nline\r\nend", 200, "tab here line end"},
        {"Lisbon " + family, 200, "Lisbon"},
        {"e\u0301t\u00E9", 200, "\u00E9t\u00E9"},
        {"a\u200Bb\x01" "c", 200, "a b c"},
        {"/\u0301x", 200, "-x"},
        {"caf\xC3", 200, "caf\uFFFD"},
        {"abcdef. ", 4, "abcd"},
        {"abc. x", 5, "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize(c.input, c.max), c.expected) << c.input;

    std::string accented;
    for (int i = 0; i < 300; ++i) accented += "e\u0301";
    std::string cut = sanitize(accented, 200);
    // Each pair of letter and accent is first composed into one two-byte character, so 200 bytes
    // hold exactly 100 of them. The limit counts bytes, not characters.
    EXPECT_EQ(cut.size(), 200u);
    EXPECT_EQ(cut.substr(0, 2), "\u00E9");
    std::string odd = sanitize(accented, 199); // never half a character
    EXPECT_EQ(odd.size(), 198u);
    EXPECT_TRUE(isValidUtf8(odd));
}

TEST(OriginalsNaming, FoldersAndStemsFallBackWhenEmpty) {
    OriginalFacts f = facts("   .mov");
    OriginalsLayout l = layout({"{rating}", "{photosID}-{favorite}", "{number}", "x{favorite}", "{lens}"}, "{name}__{photosID}");
    // A folder needs a name, so an empty result gets a label for the missing fact. "x{favorite}"
    // needs none, since its fixed text is enough.
    EXPECT_EQ(folderComponents(l, f),
              (std::vector<std::string>{"No Rating", "Not from Photos", "0001", "x", "Unknown Lens"}));
    EXPECT_EQ(stem(l, f, 1), "Untitled");
    EXPECT_EQ(stem(l, facts("My trip: day 1.mov"), 1), "My trip- day 1");

    OriginalsLayout onlyFavorite = layout({}, "{favorite}");
    // A template that renders to nothing falls back to the original's name. Only the last
    // extension is removed, so "clip.final" keeps its dot.
    EXPECT_EQ(stem(onlyFavorite, facts("clip.final.mov"), 1), "clip.final");
    l.usesFolders = false;
    EXPECT_TRUE(folderComponents(l, f).empty());

    std::string longName(300, 'x');
    EXPECT_EQ(stem(onlyFavorite, facts(longName + ".jpg"), 1).size(), stemMaxBytes);
    OriginalFacts longCamera = facts();
    longCamera.camera = longName;
    EXPECT_EQ(folderComponents(layout({"{camera}"}, "{name}"), longCamera).front().size(), folderNameMaxBytes);
}

TEST(OriginalsNaming, FreeStemMovesAllFilesOnTogether) {
    std::set<std::string> taken = {"IMG.heic", "IMG 2.mov"};
    auto isTaken = [&](const std::string& name) { return taken.count(name) > 0; };
    // "IMG" is taken for heic and "IMG 2" for mov. A stem is free only if it is free for all the
    // extensions, so both files move on to "IMG 3".
    EXPECT_EQ(freeStem("IMG", {"heic", "mov"}, isTaken), "IMG 3");
    EXPECT_EQ(freeStem("IMG", {"jpg"}, isTaken), "IMG");
    // An empty extension means the bare stem, with no dot added. That name is taken here, so the
    // counter goes after the whole of it.
    EXPECT_EQ(freeStem("IMG.heic", {""}, isTaken), "IMG.heic 2");
    EXPECT_EQ(freeStem("new", {}, isTaken), "new");
}

TEST(OriginalsNaming, PlanNumbersPerFolderAndKeepsNamesDistinct) {
    auto sample = [](std::string name, std::optional<std::string> camera, std::vector<std::string> extensions) {
        OriginalFacts f = facts(std::move(name));
        f.camera = std::move(camera);
        return OriginalsLayout::Sample{f, std::move(extensions)};
    };
    const std::vector<OriginalsLayout::Sample> samples = {
        sample("IMG_1.HEIC", "X100V", {"HEIC", "MOV"}),
        sample("img_1.heic", "x100v", {"HEIC"}),
        sample("IMG_1.HEIC", "Other", {"HEIC"}),
        sample("a/b.jpg", "X100V", {"jpg"}),
        sample("a:b.jpg", "X100V", {"jpg"}),
    };
    auto byName = plan(layout({"{camera}"}, "{name}"), samples);
    ASSERT_EQ(byName.size(), 5u);
    EXPECT_EQ(byName[0].files, (std::vector<std::string>{"IMG_1.HEIC", "IMG_1.MOV"}));
    EXPECT_EQ(byName[1].folders, std::vector<std::string>{"x100v"});
    // "X100V" and "x100v" would be one folder on a file system that ignores case, so names there
    // are compared without case too. The second original moves on although its spelling differs.
    EXPECT_EQ(byName[1].files, std::vector<std::string>{"img_1 2.HEIC"});
    EXPECT_EQ(byName[2].files, std::vector<std::string>{"IMG_1.HEIC"});
    EXPECT_EQ(byName[3].files, std::vector<std::string>{"a-b.jpg"});
    // "a/b" and "a:b" both become "a-b", so the clash exists only after sanitising and has to be
    // looked for there.
    EXPECT_EQ(byName[4].files, std::vector<std::string>{"a-b 2.jpg"});
    EXPECT_EQ(byName[4].facts, samples[4].facts);

    auto numbered = plan(layout({"{camera}"}, "{number}"), samples);
    EXPECT_EQ(numbered[0].files, (std::vector<std::string>{"0001.HEIC", "0001.MOV"}));
    EXPECT_EQ(numbered[1].files, std::vector<std::string>{"0002.HEIC"});
    EXPECT_EQ(numbered[2].files, std::vector<std::string>{"0001.HEIC"});
    // Numbers run per folder. Samples 0, 1, 3 and 4 share the X100V folder and get 1 to 4, while
    // sample 2 starts again at 1 in its own.
    EXPECT_EQ(numbered[4].files, std::vector<std::string>{"0004.jpg"});
}
