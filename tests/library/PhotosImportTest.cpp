// The import decision, the copy's file names, the texts for offsets and subtypes, and the comparison
// of what the library stored with the plan.
#include "library/PhotosImport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace shrinkwell;
using namespace shrinkwell::PhotosImport;

namespace {

// The identifier is built from the title, so Trip becomes id-Trip. The comparison tests below rely
// on that when they list the albums a copy is in.
Album album(std::string title, Album::Kind kind, bool canAdd = true) { return {"id-" + title, title, kind, canAdd}; }

// Fills nearly every fact with a value other than its default, so that a fact lost on the way to
// the plan shows up in a comparison. The offset of 7200 seconds is UTC+2.
Source favoriteInAlbums(std::vector<Album> albums) {
    return {.filename = "IMG_7.JPG",
            .creationDate = fromUtc(2024, 5, 6, 7, 8, 9),
            .location = Location{48.85, 2.35},
            .isFavorite = true,
            .isHidden = true,
            .albums = std::move(albums),
            .isPhoto = true,
            .pixelWidth = 4032,
            .pixelHeight = 3024,
            .rating = 4,
            .timeZoneOffset = 7200};
}

// Gives the plan inside a decision, or an empty static one after recording a failure, so a wrong
// decision fails the test without a null dereference. The reference points into the argument: when
// that is a temporary it lasts only to the end of the full expression, which is why callers copy
// the result into a Plan value.
const Plan& planOf(const Decision& decision) {
    static const Plan none;
    const Plan* plan = std::get_if<Plan>(&decision);
    EXPECT_NE(plan, nullptr);
    return plan ? *plan : none;
}

} // namespace

TEST(PhotosImport, AlbumKindFromCollectionSubtype) {
    // The values 199 and 200 sit on either side of the border where smart albums start, and 1 and
    // 2 show that a small number alone does not make an album regular.
    const std::pair<int, Album::Kind> cases[] = {{2, Album::Kind::regular}, {100, Album::Kind::shared}, {101, Album::Kind::shared},
                                                 {1, Album::Kind::other},   {199, Album::Kind::other},  {200, Album::Kind::smart},
                                                 {203, Album::Kind::smart}, {1000000201, Album::Kind::smart}};
    for (const auto& [subtype, kind] : cases) EXPECT_EQ(Album::kindOf(subtype), kind) << subtype;
}

TEST(PhotosImport, AnEarlierCopyStillInTheLibraryIsNotImportedAgain) {
    const Source source = favoriteInAlbums({});
    // The flag in PreviousImport tells whether the earlier copy still exists. With true the clip
    // is skipped and the result carries the identifier of that copy; with false, or with no
    // earlier import at all, a plan is made as usual.
    EXPECT_EQ(decide(source, true, PreviousImport{"COPY/L0/001", true}),
              Decision(Skip{"Not imported again: a copy of this clip is already in the library (imported earlier by Pressbloom).", "COPY/L0/001"}));
    EXPECT_TRUE(std::holds_alternative<Plan>(decide(source, true, PreviousImport{"GONE/L0/001", false})));
    EXPECT_TRUE(std::holds_alternative<Plan>(decide(source, true, std::nullopt)));
}

TEST(PhotosImport, PlanCarriesTheOriginalsFacts) {
    const Source source = favoriteInAlbums({});
    const Plan plan = planOf(decide(source, true, std::nullopt));
    // Members not named here take their defaults, so the comparison also demands that no album and
    // no explanation was added. The pixel size is not part of the plan; verify gets it from the
    // source instead.
    EXPECT_EQ(plan, (Plan{.originalFilename = "IMG_7.JPG",
                          .creationDate = source.creationDate,
                          .location = source.location,
                          .isFavorite = true,
                          .isHidden = true,
                          .rating = 4,
                          .timeZoneOffset = 7200}));
}

TEST(PhotosImport, AlbumsGoWhereTheyCanAndTheRestIsExplained) {
    // Albums that accept items and albums that do not are interleaved, so the checks also show
    // that both lists keep the order of the source. Locked is a regular album refused only because
    // its canAdd is false.
    const Source source = favoriteInAlbums({album("Shared", Album::Kind::shared), album("Best", Album::Kind::smart),
                                            album("Locked", Album::Kind::regular, false), album("Trip", Album::Kind::regular),
                                            album("App", Album::Kind::other), album("Trip 2", Album::Kind::regular)});
    const Plan plan = planOf(decide(source, true, std::nullopt));
    // Indexes 3 and 5 are Trip and Trip 2. The other four each give one sentence, worded by kind
    // or by the refusal to take new items.
    EXPECT_EQ(plan.albums, (std::vector<Album>{source.albums[3], source.albums[5]}));
    EXPECT_EQ(plan.notCopied, (std::vector<std::string>{
                                  "Not copied: shared album \u201CShared\u201D \u2014 PhotoKit does not add items to shared albums.",
                                  "Not copied: smart album \u201CBest\u201D \u2014 the library fills it on its own.",
                                  "Not copied: album \u201CLocked\u201D does not accept new items.",
                                  "Not copied: album \u201CApp\u201D is managed by the library or another app.",
                              }));
    EXPECT_TRUE(plan.isFavorite);
}

TEST(PhotosImport, WithoutCopyingAlbumsOneSentenceSaysSo) {
    const std::string off = "Not copied: albums and Favorites \u2014 \u201CCopy albums and Favorites\u201D is off in Settings.";
    // One album could take the copy and the other could not, yet with copying off neither gets a
    // sentence of its own; the single general one stands for both.
    const Plan inTwo = planOf(decide(favoriteInAlbums({album("A", Album::Kind::regular), album("B", Album::Kind::smart)}), false, std::nullopt));
    EXPECT_FALSE(inTwo.isFavorite);
    EXPECT_TRUE(inTwo.albums.empty());
    EXPECT_EQ(inTwo.notCopied, std::vector<std::string>{off});
    // The source is still a Favorite here. The plan drops that state silently, since the sentence
    // depends on there being albums and not on the Favorite mark.
    const Plan inNone = planOf(decide(favoriteInAlbums({}), false, std::nullopt));
    EXPECT_FALSE(inNone.isFavorite);
    EXPECT_TRUE(inNone.notCopied.empty()) << "a Favorite in no album gets no sentence";
}

TEST(PhotosImport, CopyFileNames) {
    // The field copy is the name expected from copyFilename, and liveAware the one from
    // livePhotoAwareFilename; livePair matters just to the latter.
    struct Case {
        std::string original, extension;
        bool livePair;
        std::string copy, liveAware;
    };
    // copyFilename swaps whatever follows the last dot and keeps the case of the new extension:
    // archive.tar.gz with heic gives archive.tar.heic. The other function upper-cases the
    // extension. For a Live pair it returns the original name unchanged if the extension is empty
    // or names the same format, as with heif for HEIC or JPG for jpeg; IMG_7.JPG with heic changes
    // format and becomes IMG_7.HEIC.
    const Case cases[] = {
        {"", "HEIC", false, "", ""},
        {"IMG_7.JPG", "HEIC", false, "IMG_7.HEIC", "IMG_7.HEIC"},
        {"clip", "mov", false, "clip.mov", "clip.MOV"},
        {"archive.tar.gz", "heic", false, "archive.tar.heic", "archive.tar.HEIC"},
        {"IMG_7.HEIC", "heif", true, "IMG_7.heif", "IMG_7.HEIC"},
        {"IMG_7.JPG", "heic", true, "IMG_7.heic", "IMG_7.HEIC"},
        {"IMG_7.jpeg", "jpg", false, "IMG_7.jpg", "IMG_7.JPG"},
        {"IMG_7.jpeg", "JPG", true, "IMG_7.JPG", "IMG_7.jpeg"},
        {"IMG_7.JPG", "", true, "IMG_7.", "IMG_7.JPG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.original + " with " + c.extension);
        EXPECT_EQ(copyFilename(c.original, c.extension), c.copy);
        EXPECT_EQ(livePhotoAwareFilename(c.original, c.extension, c.livePair), c.liveAware);
    }
}

TEST(PhotosImport, OffsetAndSubtypeTexts) {
    // 19800 seconds are 5 hours and 1800 seconds, hence +5:30. Leftover seconds are dropped, so
    // 3601 reads as +1, and -59 keeps its minus sign although no full minute remains. The minus is
    // the typographic character U+2212, not a hyphen.
    const std::pair<std::int64_t, const char*> offsets[] = {{19800, "UTC+5:30"}, {-18000, "UTC\u22125"}, {0, "UTC+0"},
                                                            {3601, "UTC+1"},     {-34200, "UTC\u22129:30"}, {-59, "UTC\u22120"}};
    for (const auto& [offset, text] : offsets) EXPECT_EQ(describeOffset(offset), text) << offset;
    // Names come in a fixed order that is not the order of the bit values: spatial, bit 0x400, is
    // listed after Action Mode, bit 0x400000. Bits without a name are put together in one
    // hexadecimal number at the end, so 0x3000000 stays a single entry although it has two bits
    // set.
    const std::pair<std::uint64_t, const char*> subtypes[] = {
        {0, ""},
        {0x8, "Live Photo"},
        {0x20008, "Live Photo, high frame rate"},
        {0x100000, "0x100000"},
        {0x400 | 0x1 | 0x400000, "panorama, Action Mode, spatial"},
        {0x3000000 | 0x2, "HDR, 0x3000000"},
    };
    for (const auto& [bits, text] : subtypes) EXPECT_EQ(describeSubtypes(bits), text) << bits;
}

TEST(PhotosImport, VerifyReportsEachDifferenceInOrder) {
    const Source photo = favoriteInAlbums({album("Trip", Album::Kind::regular), album("Pets", Album::Kind::regular)});
    const Plan plan = planOf(decide(photo, true, std::nullopt));
    // What the library would report if it had kept everything. The album called elsewhere is not
    // in the plan, and its presence must not be reported.
    const Imported kept{.creationDate = photo.creationDate,
                        .location = photo.location,
                        .isFavorite = true,
                        .isHidden = true,
                        .albumIdentifiers = {"id-Trip", "id-Pets", "elsewhere"},
                        .pixelWidth = 4032,
                        .pixelHeight = 3024,
                        .rating = 4,
                        .timeZoneOffset = 7200};
    struct Case {
        const char* name;
        std::function<void(Imported&)> change;
        std::vector<std::string> expected;
    };
    // Dates may differ by one second but not by 1.5, and the text shows whole seconds, so 1.5 s
    // late prints as 07:08:10. A latitude 0.00009 degrees off passes and a longitude 0.0002 off
    // does not. A missing time zone offset is accepted, while -16200 seconds is reported as 4:30
    // behind UTC. The size 1920 by 1440 has the same 4:3 shape as the original and is still
    // reported, so shape alone does not excuse a smaller copy.
    const Case cases[] = {
        {"all kept", [](Imported&) {}, {}},
        {"too small", [](Imported& i) { i.pixelWidth = 1920, i.pixelHeight = 1440; },
         {"Imported copy: size is 1920\u00D71440 instead of 4032\u00D73024."}},
        {"date a second off", [](Imported& i) { *i.creationDate += std::chrono::seconds(1); }, {}},
        {"date missing", [](Imported& i) { i.creationDate.reset(); },
         {"Imported copy: creation date is missing instead of 2024-05-06T07:08:09Z."}},
        {"date moved", [](Imported& i) { *i.creationDate += std::chrono::milliseconds(1500); },
         {"Imported copy: creation date is 2024-05-06T07:08:10Z instead of 2024-05-06T07:08:09Z."}},
        {"place lost", [](Imported& i) { i.location.reset(); }, {"Imported copy: location was not kept."}},
        {"place close", [](Imported& i) { i.location->latitude += 0.00009; }, {}},
        {"place moved", [](Imported& i) { i.location->longitude -= 0.0002; }, {"Imported copy: location differs from the original."}},
        {"states lost", [](Imported& i) { i.isFavorite = i.isHidden = false; },
         {"Imported copy: not marked as Favorite.", "Imported copy: not hidden."}},
        {"zone without offset", [](Imported& i) { i.timeZoneOffset.reset(); }, {}},
        {"zone differs", [](Imported& i) { i.timeZoneOffset = -16200; },
         {"Imported copy: time zone is UTC\u22124:30 instead of UTC+2, so the library shows a different time of day."}},
        {"rating", [](Imported& i) { i.rating = 0; }, {"Imported copy: rating is 0 stars instead of 4."}},
        {"album lost", [](Imported& i) { i.albumIdentifiers = {"id-Pets"}; }, {"Imported copy: not in album \u201CTrip\u201D."}},
        {"everything",
         [](Imported& i) {
             // Assigning a whole new value empties the date, the place, both states and the
             // albums. The offset is set to 0 and not left out, because a missing one would not be
             // reported.
             i = {.pixelWidth = 1, .pixelHeight = 1, .rating = 5, .timeZoneOffset = 0};
         },
         {"Imported copy: size is 1\u00D71 instead of 4032\u00D73024.", "Imported copy: creation date is missing instead of 2024-05-06T07:08:09Z.",
          "Imported copy: location was not kept.", "Imported copy: not marked as Favorite.", "Imported copy: not hidden.",
          "Imported copy: time zone is UTC+0 instead of UTC+2, so the library shows a different time of day.",
          "Imported copy: rating is 5 stars instead of 4.", "Imported copy: not in album \u201CTrip\u201D.",
          "Imported copy: not in album \u201CPets\u201D."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so one change cannot leak into the next case.
        Imported imported = kept;
        c.change(imported);
        // Neither side sets a duration, so the half-second tolerance does not come into play in
        // these cases.
        EXPECT_EQ(verify(plan, photo, imported, Seconds(0.5)), c.expected);
    }
}

TEST(PhotosImport, VerifyAgainstAPlanWithoutDateOrPlaceOrStates) {
    const Source source{.isPhoto = true, .pixelWidth = 8064, .pixelHeight = 6048};
    const Plan plan = planOf(decide(source, true, std::nullopt));
    // Exactly half of 8064 by 6048 in both directions, which verify accepts. Favorite and hidden
    // are compared both ways: a state the copy gained is reported just like one it lost, unlike a
    // date or place that the plan leaves empty.
    const Imported reduced{.creationDate = fromUtc(2020, 1, 1),
                           .location = Location{1, 1},
                           .isFavorite = true,
                           .isHidden = true,
                           .pixelWidth = 4032,
                           .pixelHeight = 3024};
    EXPECT_EQ(verify(plan, source, reduced, Seconds(0)),
              (std::vector<std::string>{"Imported copy: marked as Favorite although the original is not.",
                                        "Imported copy: hidden although the original is not."}))
        << "a proportional reduction keeps its size; a date or place the plan does not set is not compared";
}

TEST(PhotosImport, VerifyVideoDurationAndSubtypes) {
    // The mask combines Live Photo (0x8), Action Mode (0x400000) and high frame rate (0x20000).
    const Source video{.duration = Seconds{10.0}, .mediaSubtypes = 0x8 | 0x400000 | 0x20000, .isPhoto = false, .pixelWidth = 1920, .pixelHeight = 1080};
    const Plan plan = planOf(decide(video, true, std::nullopt));
    // Keeps only the high frame rate bit, so Live Photo is the one loss to report. The 1 by 1 size
    // goes unreported because the size of a video is not compared. 10.25 and 0.25 are exact in
    // binary, so the difference equals the tolerance without rounding.
    const Imported exact{.duration = Seconds{10.25}, .mediaSubtypes = 0x20000, .pixelWidth = 1, .pixelHeight = 1};
    EXPECT_EQ(verify(plan, video, exact, Seconds(0.25)), std::vector<std::string>{"Imported copy: media subtypes Live Photo were lost."})
        << "a difference equal to the tolerance passes, and Action Mode is not counted";
    Imported longer = exact;
    longer.duration = Seconds{10.257};
    // Restores the lost bits and adds 0x2: a subtype gained is no problem, which leaves the
    // duration as the only report. The difference of 0.257 s is over the limit and is printed with
    // two decimals as 0.26.
    longer.mediaSubtypes = video.mediaSubtypes | 0x2;
    EXPECT_EQ(verify(plan, video, longer, Seconds(0.25)),
              std::vector<std::string>{"Imported copy: duration differs from the original by 0.26 s (10.26 vs 10.00)."});
}

TEST(PhotosImport, PairedVideoIssue) {
    // The first number is the size of the compressed video, the second what the library stored. An
    // empty second value means there is no video and is reported.
    EXPECT_EQ(pairedVideoIssue(900000, std::nullopt), "Imported copy: the library did not keep the Live Photo video.");
    // A size of -1 is different from no value: the video is there, but its size is not compared.
    EXPECT_EQ(pairedVideoIssue(900000, -1), std::nullopt);
    EXPECT_EQ(pairedVideoIssue(900000, 900000), std::nullopt);
    EXPECT_EQ(pairedVideoIssue(900000, 1200000),
              "Imported copy: the library stored a 1200000-byte Live Photo video instead of the compressed 900000-byte one.");
}
