/*
 * Checks the photo record from its JSON form to what the browser derives from it: byte totals for
 * archiving, listing, RAW pairing, eligibility and tags. Two helpers supply the records, one with
 * few fields set and one with the optional fields filled, and tests copy and alter them. Derived
 * answers come from the combination of format, subtypes, pair flag and alternate, so one changed
 * field can move several results. Missing optional values carry meaning of their own throughout
 * and are not the same as zero or false.
 */
#include "model/photos/PhotoCandidate.h"
#include "model/settings/OriginalsHandling.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

namespace {
// Leaves the optional fields unset, so each test adds just what its rule looks at. The default of
// 1,000,000 bytes is enough for a JPEG to be listed but not for a HEIC.
PhotoCandidate photo(const char* uti, const char* filename = "", std::int64_t size = 1'000'000) {
    PhotoCandidate c;
    c.id = "A/L0/001";
    c.filename = filename;
    c.uniformTypeIdentifier = uti;
    c.pixelWidth = 4032;
    c.pixelHeight = 3024;
    c.sizeBytes = size;
    return c;
}

// Fills all twelve optional fields on top of the nine required ones, giving the 21 keys the round
// trip expects. A new optional field has to be set here too, or the round trip will not cover it.
PhotoCandidate fullCandidate() {
    PhotoCandidate c = photo("public.heic", "IMG_0001.HEIC", 5'000'000);
    c.creationDate = fromUtc(2024, 5, 6, 7, 8, 9);
    c.modificationDate = fromUtc(2025, 1, 2, 3, 4, 5);
    c.mediaSubtypes = PhotoSubtype::live | PhotoSubtype::depthEffect;
    c.isEdited = true;
    c.hasRAWPair = true;
    c.pairedVideoBytes = 2'000'000;
    c.liveEdit = LiveEdit::still;
    c.isLocal = true;
    // An optional holding false is still written as a key, which a field left unset is not.
    c.isPending = false;
    c.hasGainMap = true;
    c.originalCompanionBytes = 9'000'000;
    c.editBytes = 2'000;
    c.originalsAreLocal = false;
    c.alternate = AlternatePhoto{"IMG_0001.DNG", "com.adobe.raw-image", 25'000'000};
    c.liveTurnedOff = false;
    return c;
}
} // namespace

TEST(PhotoCandidate, JsonWithoutOptionalsHasExactlyTheNineRequiredKeys) {
    PhotoCandidate c = photo("public.jpeg", "IMG_1.JPG", 1234);
    c.mediaSubtypes = 4;
    Json j = c;
    // Comparing the dumped text fixes key order and number format as well as the values. Unset
    // optionals are left out rather than written as null.
    EXPECT_EQ(dumpJson(j), R"({"id":"A/L0/001","filename":"IMG_1.JPG","uniformTypeIdentifier":"public.jpeg",)"
                           R"("pixelWidth":4032,"pixelHeight":3024,"sizeBytes":1234,"mediaSubtypes":4,)"
                           R"("isEdited":false,"hasRAWPair":false})");
    EXPECT_EQ(j.get<PhotoCandidate>(), c);
}

TEST(PhotoCandidate, JsonRoundTripKeepsEveryFieldInDeclaredOrder) {
    const PhotoCandidate c = fullCandidate();
    Json j = c;
    // The expected order is not alphabetical, so it holds only as long as Json keeps keys in the
    // order they were inserted.
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "filename", "uniformTypeIdentifier", "pixelWidth", "pixelHeight",
                                              "sizeBytes", "creationDate", "modificationDate", "mediaSubtypes",
                                              "isEdited", "hasRAWPair", "pairedVideoBytes", "liveEdit", "isLocal",
                                              "isPending", "hasGainMap", "originalCompanionBytes",
                                              "editBytes", "originalsAreLocal", "alternate", "liveTurnedOff"}));
    // Dates are written as UTC text in whole seconds, and enums as their raw strings.
    EXPECT_EQ(j["creationDate"], "2024-05-06T07:08:09Z");
    EXPECT_EQ(j["liveEdit"], "still");
    EXPECT_EQ(dumpJson(j["alternate"]),
              R"({"filename":"IMG_0001.DNG","uniformTypeIdentifier":"com.adobe.raw-image","sizeBytes":25000000})");
    // Goes through text and back, so it also covers the parser and not just the conversion between
    // object and record.
    EXPECT_EQ(parseJson(dumpJson(j))->get<PhotoCandidate>(), c);

    // Unknown keys are ignored; null optionals read as absent.
    j["somethingNew"] = 1;
    j["liveTurnedOff"] = nullptr;
    PhotoCandidate expected = c;
    expected.liveTurnedOff.reset();
    EXPECT_EQ(j.get<PhotoCandidate>(), expected);
    EXPECT_NE(expected, c) << "absent and false differ";
}

TEST(PhotoCandidate, MalformedRecordsAreRejected) {
    const Json good = fullCandidate();
    // Copies the good record for each change, so every entry below has a single defect and the
    // changes do not add up.
    auto mutated = [&](auto change) {
        Json j = good;
        change(j);
        return j;
    };
    // The defects cover missing required keys, a number given as text, a fraction or a negative
    // where none is allowed, 1 in place of a boolean, unknown enum and date text, faults inside
    // the nested alternate, and roots that are not objects. An optional key that is present but
    // malformed is an error; it is not read as absent.
    const Json bad[] = {
        mutated([](Json& j) { j.erase("hasRAWPair"); }),
        mutated([](Json& j) { j.erase("id"); }),
        mutated([](Json& j) { j["pixelWidth"] = "4032"; }),
        mutated([](Json& j) { j["sizeBytes"] = 1.5; }),
        mutated([](Json& j) { j["mediaSubtypes"] = -8; }),
        mutated([](Json& j) { j["isEdited"] = 1; }),
        mutated([](Json& j) { j["liveEdit"] = "Rendered"; }),
        mutated([](Json& j) { j["creationDate"] = "yesterday"; }),
        mutated([](Json& j) { j["creationDate"] = 12; }),
        mutated([](Json& j) { j["alternate"].erase("sizeBytes"); }),
        mutated([](Json& j) { j["alternate"] = "IMG.DNG"; }),
        Json::array(),
        Json("photo"),
    };
    // The exact exception type matters: a different error from the JSON library would fail the
    // test.
    for (const auto& j : bad) EXPECT_THROW(j.get<PhotoCandidate>(), JsonFormatError) << dumpJson(j);
}

TEST(PhotoCandidate, PlaceholderFromStub) {
    PhotoStub stub{"B/L0/001", "public.heic", 6000, 4000, PhotoSubtype::live, true,
                   fromUtc(2020, 1, 1), std::nullopt, "", true};
    // The stub brings identity, type, dimensions, subtypes, dates and two flags, but no file size
    // or companion details.
    const PhotoCandidate c = PhotoCandidate::pending(stub);
    EXPECT_EQ(c.id, "B/L0/001");
    EXPECT_EQ(c.filename, "");
    // The size is not optional, so an unread size shows as 0. The pending mark is what tells it
    // from a real size, and listing relies on that.
    EXPECT_EQ(c.sizeBytes, 0);
    EXPECT_EQ(c.isPending, true);
    EXPECT_FALSE(c.hasRAWPair);
    EXPECT_TRUE(c.isEdited);
    EXPECT_EQ(c.hasGainMap, true);
    EXPECT_EQ(c.creationDate, stub.creationDate);
    EXPECT_EQ(c.mediaSubtypes, PhotoSubtype::live);
    // The operators test whether each optional holds a value, not what it holds, so even a stored
    // false or 0 would fail here.
    EXPECT_FALSE(c.pairedVideoBytes || c.liveEdit || c.isLocal || c.originalCompanionBytes || c.alternate);
}

// What Originals takes for a photo's job: every picture and video of the asset, or, where the edit
// stays editable, the unedited files alone; the edit's data is archived on no road.
TEST(PhotoCandidate, OriginalsTakeTheUneditedFilesOnlyWhereTheEditStaysEditable) {
    // Sizes are chosen so that each sum shows its parts: 300 for the render, 1,000 for the
    // unedited photo, 20 for the edit data. All three make 1,320; without the edit data it is
    // 1,300; the unedited file alone is 1,000.
    PhotoCandidate edited = photo("public.jpeg", "IMG_1.JPG", 300); // the render
    edited.isEdited = true;
    edited.originalCompanionBytes = 1'000; // the unedited photo
    edited.editBytes = 20;
    // For a Live Photo both totals already include the video, so the paired video's bytes must not
    // be added again: 1,000 + 1,800 + 20 = 2,820.
    PhotoCandidate live = edited;
    live.mediaSubtypes = PhotoSubtype::live;
    live.sizeBytes = 300 + 700; // the render and its video
    live.pairedVideoBytes = 700;
    live.liveEdit = LiveEdit::rendered;
    live.originalCompanionBytes = 1'000 + 800; // the unedited photo and video
    // Here the unedited video is counted in the asset's own size and not among the companions.
    // Keeping the edit editable therefore needs the 1,000 of the unedited photo plus the 700 of
    // the paired video, 1,700 in all.
    PhotoCandidate stillEdit = live; // the video was not rendered anew: the asset shows its own
    stillEdit.liveEdit = LiveEdit::still;
    stillEdit.originalCompanionBytes = 1'000;
    // Without the Live subtype the leftover video does not make this a Live Photo. Both ways of
    // archiving give 1,000 + 1,000 = 2,000, so the editable case takes no smaller share here.
    PhotoCandidate wasLive = edited; // a still that kept the video of its Live days
    wasLive.pairedVideoBytes = 700;
    wasLive.sizeBytes = 300 + 700;
    // An edited RAW likewise gets no reduced share: its editable total equals the baked one,
    // 1,300.
    PhotoCandidate raw = edited;
    raw.uniformTypeIdentifier = "com.adobe.raw-image";
    PhotoCandidate pending = edited; // companions not read: counted as large as what it shows
    pending.originalCompanionBytes.reset();
    pending.editBytes.reset();
    // The three numbers are the whole asset with its edit data, the archive when the edit stays
    // editable, and the archive when it does not. In the pending case the missing companion counts
    // as 300, giving 600, 300 and 600, and missing edit data adds nothing.
    const struct {
        const char* name;
        PhotoCandidate photo;
        std::int64_t original, editable, baked;
    } cases[] = {
        {"unedited", photo("public.jpeg", "IMG_2.JPG", 500), 500, 500, 500},
        {"edited photo", edited, 1'320, 1'000, 1'300},
        {"edited Live Photo", live, 2'820, 1'800, 2'800},
        {"edited Live Photo showing its own video", stillEdit, 2'020, 1'700, 2'000},
        {"edited still that was a Live Photo", wasLive, 2'020, 2'000, 2'000},
        {"edited RAW", raw, 1'320, 1'300, 1'300},
        {"edited, companions not read", pending, 600, 300, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.photo.originalBytes(), c.original);
        EXPECT_EQ(c.photo.archivedBytes(true), c.editable);
        EXPECT_EQ(c.photo.archivedBytes(false), c.baked);
    }
}

TEST(RAWPairPart, PartsOfOnePairNeverShareAnIdentity) {
    RAWPairPart primary{"IMG_1.DNG", PhotoFormat::raw, std::nullopt, true};
    RAWPairPart other{"IMG_1.DNG", PhotoFormat::jpeg, std::nullopt, false};
    // The identity is the primary flag and the file name. Format and size take no part, so two
    // parts with the same name are told apart by the flag alone.
    EXPECT_EQ(primary.id(), "true|IMG_1.DNG");
    EXPECT_EQ(other.id(), "false|IMG_1.DNG");
    EXPECT_NE(RAWPairPart{}.id(), (RAWPairPart{"", PhotoFormat::raw, {}, true}.id()));
}

// Listing, eligibility and tags.

TEST(PhotoListing, SmallFilesAreHiddenExceptLiveRawAndPending) {
    // The minimum is inclusive and depends on the format: 200,000 bytes for JPEG and 4,000,000 for
    // HEIC. With no type identifier the file name's extension decides, which is why "x.HEIC" is
    // held to the HEIC minimum.
    struct Case { PhotoCandidate photo; bool listed; };
    PhotoCandidate liveHeic = photo("public.heic", "", 10);
    liveHeic.mediaSubtypes = PhotoSubtype::live;
    // A placeholder has size 0 and would be hidden by any minimum, so pending photos have to be
    // exempt.
    PhotoCandidate pending = PhotoCandidate::pending(PhotoStub{"p", "public.png"});
    PhotoCandidate pairedTiny = photo("public.jpeg", "", 10);
    pairedTiny.hasRAWPair = true;
    const Case cases[] = {
        {photo("public.jpeg", "", 199'999), false}, {photo("public.jpeg", "", 200'000), true},
        {photo("public.heic", "", 3'999'999), false}, {photo("public.heic", "", 4'000'000), true},
        {photo("", "x.HEIC", 3'999'999), false},    {liveHeic, true},
        {photo("com.adobe.raw-image", "", 5), true}, {pending, true},
        {pairedTiny, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.photo.isListed(), c.listed) << dumpJson(Json(c.photo));
}

TEST(PhotoListing, RawPairsAndRawKinds) {
    // The pair flag alone is enough while the alternate is unknown.
    PhotoCandidate jpegNoAlt = photo("public.jpeg", "IMG.JPG");
    jpegNoAlt.hasRAWPair = true;
    EXPECT_TRUE(jpegNoAlt.isRAWPair());
    EXPECT_EQ(jpegNoAlt.rawKind(), RAWKind::pair);

    // The flag is still set on this copy, but a known alternate that is not RAW overrules it: two
    // JPEGs are no RAW pair.
    PhotoCandidate jpegJpeg = jpegNoAlt;
    jpegJpeg.alternate = AlternatePhoto{"IMG2.JPG", "public.jpeg", 10};
    EXPECT_FALSE(jpegJpeg.isRAWPair());
    EXPECT_FALSE(jpegJpeg.isRAW());

    // The reverse also fails: a RAW alternate without the flag does not make a pair.
    PhotoCandidate noFlag = photo("public.jpeg", "IMG.JPG");
    noFlag.alternate = AlternatePhoto{"IMG.DNG", "com.adobe.raw-image", 10};
    EXPECT_FALSE(noFlag.isRAWPair());

    PhotoCandidate single = photo("com.adobe.raw-image", "IMG.DNG");
    EXPECT_EQ(single.rawKind(), RAWKind::single);
    // A placeholder never has the pair flag set here, so a RAW one gets a kind of its own instead
    // of being counted as a confirmed single.
    PhotoCandidate pendingRaw = PhotoCandidate::pending(PhotoStub{"p", "com.adobe.raw-image"});
    EXPECT_EQ(pendingRaw.rawKind(), RAWKind::pendingSingle);
    EXPECT_EQ(photo("public.png").rawKind(), std::nullopt);

    // The title names the half that is not RAW. That is the alternate when the photo itself is
    // RAW, with JPEG assumed until the alternate is known, and otherwise the photo's own format,
    // as the TIFF below shows.
    PhotoCandidate rawHeic = photo("com.adobe.raw-image", "IMG.DNG");
    rawHeic.hasRAWPair = true;
    EXPECT_EQ(rawHeic.rawPairTitle(), "RAW + JPEG") << "no alternate known";
    rawHeic.alternate = AlternatePhoto{"IMG.HEIC", "public.heic", 10};
    EXPECT_EQ(rawHeic.rawPairTitle(), "RAW + HEIC");
    PhotoCandidate tiffRaw = photo("public.tiff", "IMG.TIF");
    tiffRaw.hasRAWPair = true;
    EXPECT_EQ(tiffRaw.rawPairTitle(), "RAW + TIFF");
}

TEST(PhotoListing, RawPairPartsListTheNonRawFileFirst) {
    // For an edited pair, the photo's size is that of the render, so the unedited JPEG has to be
    // worked out. The companions hold both files: 30,000,000 less the alternate's 25,000,000
    // leaves 5,000,000, not the 3,000,000 of the render.
    PhotoCandidate editedJpeg = photo("public.jpeg", "IMG.JPG", 3'000'000);
    editedJpeg.hasRAWPair = true;
    editedJpeg.isEdited = true;
    editedJpeg.originalCompanionBytes = 30'000'000;
    editedJpeg.alternate = AlternatePhoto{"IMG.DNG", "com.adobe.raw-image", 25'000'000};
    EXPECT_EQ(editedJpeg.rawPairParts(),
              (std::vector<RAWPairPart>{{"IMG.JPG", PhotoFormat::jpeg, 5'000'000, true},
                                        {"IMG.DNG", PhotoFormat::raw, 25'000'000, false}}));
    editedJpeg.originalCompanionBytes.reset();
    // Without the companion total there is nothing to subtract from, and the size is reported as
    // unknown rather than as the render's.
    EXPECT_EQ(editedJpeg.rawPairParts()[0].sizeBytes, std::nullopt);

    // The RAW is the primary file here, yet it still comes second. The other part has no known
    // name and is taken to be a JPEG, with the companion bytes as its size.
    PhotoCandidate rawNoAlt = photo("com.adobe.raw-image", "IMG.DNG", 20'000'000);
    rawNoAlt.hasRAWPair = true;
    rawNoAlt.originalCompanionBytes = 4'000'000;
    EXPECT_EQ(rawNoAlt.rawPairParts(),
              (std::vector<RAWPairPart>{{"", PhotoFormat::jpeg, 4'000'000, false},
                                        {"IMG.DNG", PhotoFormat::raw, 20'000'000, true}}));
    rawNoAlt.isEdited = true;
    // Once the photo is edited, the companion total no longer stands for the other file alone, and
    // without an alternate it cannot be split.
    EXPECT_EQ(rawNoAlt.rawPairParts()[0].sizeBytes, std::nullopt);
    EXPECT_TRUE(photo("public.jpeg").rawPairParts().empty());
}

TEST(PhotoListing, EligibilityFollowsTheFirstRuleThatApplies) {
    // Has no full stop of its own, since the pair messages end after it while the single RAW
    // message goes on with a semicolon.
    const std::string rawHint = "Turn on \u201CConvert RAW to HEIC\u201D in Settings \u2192 Photos to compress it";
    // RAW by type but Live by subtype, and eligible with RAW conversion off: the Live rule comes
    // before the single RAW rule. Likewise, the Live PNG below passes with PNG turned off.
    PhotoCandidate live = photo("com.adobe.raw-image");
    live.mediaSubtypes = PhotoSubtype::live;
    // Leaves the kind of Live edit unset, which gives the advice to rescan. An edit known not to
    // be rendered gets a different message, and a looping one is eligible.
    PhotoCandidate editedLive = live;
    editedLive.isEdited = true;
    PhotoCandidate notRendered = editedLive;
    notRendered.liveEdit = LiveEdit::notRendered;
    PhotoCandidate looping = editedLive;
    looping.liveEdit = LiveEdit::looping;
    PhotoCandidate livePng = photo("public.png");
    livePng.mediaSubtypes = PhotoSubtype::live;
    PhotoCandidate rawHeic = photo("com.adobe.raw-image", "IMG.DNG");
    rawHeic.hasRAWPair = true;
    rawHeic.alternate = AlternatePhoto{"IMG.HEIC", "public.heic", 1};
    PhotoCandidate screenshotJpeg = photo("public.jpeg");
    screenshotJpeg.mediaSubtypes = PhotoSubtype::screenshot;
    // A pair is judged before the plain Live rule, so this Live Photo is still kept as is while
    // RAW conversion is off.
    PhotoCandidate liveRawPair = photo("public.jpeg", "IMG.JPG");
    liveRawPair.mediaSubtypes = PhotoSubtype::live;
    liveRawPair.hasRAWPair = true;
    liveRawPair.alternate = AlternatePhoto{"IMG.DNG", "com.adobe.raw-image", 1};

    // The flags are the settings for including PNG and for converting RAW, in that order; no kept
    // text means the photo can be compressed. The screenshot JPEG passes with both off because
    // that setting holds back PNG files, not screenshots in other formats. Unsupported formats
    // stay kept even with both on.
    struct Case { PhotoCandidate photo; bool png; bool raw; std::optional<std::string> kept; };
    const Case cases[] = {
        {live, false, false, std::nullopt},
        {looping, false, false, std::nullopt},
        {notRendered, true, true, "Edited Live Photo \u2014 kept as is: the library has no edited video for it yet."},
        {editedLive, true, true, "Edited Live Photo \u2014 rescan the library to see whether it can be compressed."},
        {livePng, false, false, std::nullopt},
        {rawHeic, true, false, "RAW + HEIC \u2014 kept as is. " + rawHint + "."},
        {rawHeic, false, true, std::nullopt},
        {liveRawPair, true, false, "RAW + JPEG \u2014 kept as is. " + rawHint + "."},
        {liveRawPair, false, true, std::nullopt},
        {photo("com.adobe.raw-image"), true, false,
         "RAW \u2014 kept as is. " + rawHint + "; the copy loses what RAW is for."},
        {photo("com.adobe.raw-image"), false, true, std::nullopt},
        {photo("public.tiff"), false, false, std::nullopt},
        {photo("com.compuserve.gif"), false, false, std::nullopt},
        {screenshotJpeg, false, false, std::nullopt},
        {photo("public.png"), false, true,
         "PNG and screenshots are kept as is. Turn on \u201CInclude screenshots and PNG\u201D in Settings \u2192 Photos."},
        {photo("public.png"), true, false, std::nullopt},
        {photo("com.microsoft.bmp"), true, true, "com.microsoft.bmp is kept as is."},
        {photo("", "x.bmp"), true, true, "This format is kept as is."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.photo.eligibility(c.png, c.raw).keptReason, c.kept) << dumpJson(Json(c.photo));
}

TEST(PhotoListing, TagsInDisplayOrderWithBadgesAndHelp) {
    PhotoCandidate rich = photo("public.jpeg");
    rich.mediaSubtypes = PhotoSubtype::live | PhotoSubtype::depthEffect | PhotoSubtype::hdrPhoto;
    rich.isEdited = true;
    // With a gain map the photo gets the plain HDR tag, and the HDR subtype adds no second one.
    // The next photo has the subtype without a gain map and gets hdrMerged instead.
    rich.hasGainMap = true;
    EXPECT_EQ(rich.tags(false, false),
              (std::vector{PhotoTag::live, PhotoTag::hdr, PhotoTag::portrait, PhotoTag::edited}));

    PhotoCandidate merged = photo("public.jpeg");
    merged.mediaSubtypes = PhotoSubtype::hdrPhoto;
    EXPECT_EQ(merged.tags(true, true), std::vector{PhotoTag::hdrMerged});

    // The RAW setting swaps the tag rather than removing it, so a pair or single about to be
    // converted still shows as RAW. PNG differs: including it leaves no tag at all.
    PhotoCandidate rawHeic = photo("com.adobe.raw-image", "IMG.DNG");
    rawHeic.hasRAWPair = true;
    rawHeic.alternate = AlternatePhoto{"IMG.HEIC", "public.heic", 1};
    EXPECT_EQ(rawHeic.tags(false, false), std::vector{PhotoTag::rawPair});
    EXPECT_EQ(rawHeic.tags(false, true), std::vector{PhotoTag::rawPairConverted});
    // The badge needs the photo as well as the tag, because the pair's title depends on the
    // alternate's format.
    EXPECT_EQ(badge(PhotoTag::rawPair, rawHeic), "RAW + HEIC");
    EXPECT_EQ(photo("com.adobe.raw-image").tags(false, true), std::vector{PhotoTag::rawConverted});
    EXPECT_EQ(photo("com.adobe.raw-image").tags(false, false), std::vector{PhotoTag::raw});
    EXPECT_EQ(photo("public.png").tags(false, false), std::vector{PhotoTag::pngOff});
    EXPECT_TRUE(photo("public.png").tags(true, false).empty());
    EXPECT_EQ(photo("com.compuserve.gif").tags(true, true), std::vector{PhotoTag::animated});

    EXPECT_TRUE(isKept(PhotoTag::pngOff));
    EXPECT_FALSE(isKept(PhotoTag::rawConverted));
    EXPECT_TRUE(isCaveat(PhotoTag::animated));
    EXPECT_FALSE(isCaveat(PhotoTag::live));
    // Both HDR tags show the same badge text, so the badge alone cannot tell them apart.
    EXPECT_EQ(badge(PhotoTag::hdrMerged, rich), "HDR");
    EXPECT_EQ(help(PhotoTag::raw, rich, {}), "RAW without a JPEG \u2014 kept as is");
    EXPECT_EQ(help(PhotoTag::rawPair, rich, {}),
              "RAW + JPEG \u2014 one item in the library with two files. Kept as is. Turn on \u201CConvert RAW to HEIC\u201D "
              "in Settings \u2192 Photos to compress it.");
}
