/*
 * Tests the photo validator from its separate rules up to whole files. The first tests feed
 * literal values to the rules for saving, coordinates, colour, metadata, similarity and luma; the
 * PhotoValidation fixture then encodes HEIC files into a temporary directory and runs validate on
 * pairs of them. A verdict holds Ok with a similarity, NotWorthIt with a reason, or Failed with an
 * ordered list of problems. Problem texts are mostly compared word for word, so rewording or
 * reordering them in the validator breaks these tests.
 */
#include "PhotoTestSupport.h"
#include "photo/PhotoEncoder.h"
#include "photo/PhotoValidator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace shrinkwell {
namespace {

using namespace PhotoValidator;

// The rule is met at exactly 5%: 100 to 95 passes. 1000 to 951 saves 4.9%, which would round to 5%
// and contradict the refusal, so the text says "less than 5%" instead of a figure. In the same way
// 1000 to 1004 is 0.4% more and becomes "slightly larger" rather than 0%. A source of zero or less
// is refused before a percentage matters.
TEST(PhotoValidator, SavingRule) {
    const std::tuple<std::int64_t, std::int64_t, std::optional<std::string>> cases[] = {
        {100, 96, "would not save space: the copy is only 4% smaller (at least 5% needed)"},
        {100, 95, std::nullopt},
        {1000, 951, "would not save space: the copy is less than 5% smaller (at least 5% needed)"},
        {100, 100, "would not save space: the copy is the same size as the original"},
        {100, 121, "would not save space: the copy is 21% larger than the original"},
        {1000, 1004, "would not save space: the copy is slightly larger than the original"},
        {100, 0, std::nullopt},
        {0, 10, "the original is empty"},
        {-5, 10, "the original is empty"},
    };
    for (const auto& [source, copy, problem] : cases) {
        SCOPED_TRACE(std::to_string(source) + " -> " + std::to_string(copy));
        EXPECT_EQ(savingProblem(source, copy), problem);
    }
}

TEST(PhotoValidator, SignsCoordinatesByTheirReference) {
    // The reference decides the sign and the number gives just the size: -48.5 with "N" comes out
    // as 48.5. Case is ignored, a missing reference leaves 2.25 as it is, and a missing value
    // stays missing.
    const std::tuple<std::optional<double>, std::optional<std::string>, const char*, std::optional<double>> cases[] = {
        {48.5, "N", "S", 48.5}, {48.5, "S", "S", -48.5}, {48.5, "s", "S", -48.5}, {-48.5, "N", "S", 48.5},
        {2.25, "W", "W", -2.25}, {2.25, std::nullopt, "W", 2.25}, {std::nullopt, "S", "S", std::nullopt},
    };
    for (const auto& [value, ref, negative, expected] : cases) {
        SCOPED_TRACE(ref.value_or("no ref"));
        EXPECT_EQ(signedValue(value, ref, negative), expected);
    }
}

TEST(PhotoValidator, ColourTolerance) {
    auto sig = [](double first) { return std::optional<std::vector<double>>(std::vector<double>{first, 0.5}); };
    // The tolerance is 0.005 for values up to 1 and grows with the value above that: at 2.0 it is
    // 0.01, so 2.0099 matches and 2.011 does not. A missing signature, or one of another length,
    // never counts as the same colour.
    const std::tuple<std::optional<std::vector<double>>, std::optional<std::vector<double>>, bool> cases[] = {
        {sig(0.5), sig(0.5049), true},
        {sig(0.5), sig(0.5051), false},
        {sig(2.0), sig(2.0099), true}, // relative above 1
        {sig(2.0), sig(2.011), false},
        {std::nullopt, sig(0.5), false},
        {sig(0.5), std::nullopt, false},
        {sig(0.5), std::vector<double>{0.5}, false},
    };
    for (const auto& [a, b, same] : cases) EXPECT_EQ(sameColour(a, b), same);

    // The signature of sRGB: red is pure red in linear sRGB too.
    auto srgb = colourSignature({});
    // An empty profile is read as sRGB and yields a signature. Presence and length are asserted,
    // not just expected, because the lines below index up to 14.
    ASSERT_TRUE(srgb);
    ASSERT_EQ(srgb->size(), 15u);
    EXPECT_NEAR((*srgb)[0], 1.0, 0.002);
    EXPECT_NEAR((*srgb)[14], 1.0, 0.002);
    // Bytes that are no profile give no signature, unlike the empty profile above.
    EXPECT_FALSE(colourSignature({1, 2, 3}));
}

TEST(PhotoValidator, ComparesEveryFactInOrder) {
    Facts original;
    original.width = 4032;
    original.height = 3024;
    original.orientation = 6;
    original.dateTaken = "2024:05:01 10:20:30";
    original.offsetTaken = "+02:00";
    original.latitude = 48.85;
    original.longitude = 2.35;
    original.profileName = "Display P3";
    original.colourSignature = std::vector<double>{1.2, -0.04, 0};
    original.auxiliaryTypes = {PhotoEncoder::hdrGainMapType, PhotoEncoder::disparityType};
    original.userComment = "hello";

    EXPECT_TRUE(compare(original, original).empty());

    // One change to a copy of the original's facts, and the exact problems it must cause, in
    // order. The changes are plain function pointers, so their lambdas cannot capture anything.
    struct Case {
        const char* name;
        void (*change)(Facts&);
        std::vector<std::string> problems;
    };
    // The coordinate limit lies between the two GPS rows: 0.00005 degrees off passes, 0.0002 does
    // not. Losing both coordinates gives one problem, not two. A profile is judged by its colours,
    // so a new name alone passes; the lost profile row therefore changes the signature as well, or
    // nothing would be reported. In the last row the problems follow the order of the checks, not
    // the order in which the lambda makes its changes.
    const Case cases[] = {
        {"size", [](Facts& f) { f.width = 2000; }, {"size is 2000×3024 instead of 4032×3024"}},
        {"height alone", [](Facts& f) { f.height = 3000; }, {"size is 4032×3000 instead of 4032×3024"}},
        {"orientation", [](Facts& f) { f.orientation = 1; }, {"orientation is 1 instead of 6"}},
        {"date", [](Facts& f) { f.dateTaken.reset(); }, {"EXIF date taken was not kept"}},
        {"zone", [](Facts& f) { f.offsetTaken = "+01:00"; }, {"EXIF time zone was not kept"}},
        {"gps lost", [](Facts& f) { f.latitude.reset(); f.longitude.reset(); }, {"GPS location was not kept"}},
        {"gps moved a little", [](Facts& f) { *f.latitude += 0.00005; }, {}},
        {"gps moved", [](Facts& f) { *f.longitude += 0.0002; }, {"GPS location was not kept"}},
        {"profile renamed, same colours", [](Facts& f) { f.profileName = "P3 (copy)"; }, {}},
        {"profile lost", [](Facts& f) { f.profileName.reset(); f.colourSignature = std::vector<double>{1, 0, 0}; },
         {"colour profile is missing instead of Display P3"}},
        {"aux lost", [](Facts& f) { f.auxiliaryTypes.clear(); },
         {"Depth (disparity) map was not kept", "HDR gain map was not kept"}},
        {"comment", [](Facts& f) { f.userComment.reset(); }, {"EXIF comment “hello” was not kept"}},
        {"several, in order", [](Facts& f) { f.orientation = 1; f.userComment.reset(); f.width = 1; },
         {"size is 1×3024 instead of 4032×3024", "orientation is 1 instead of 6", "EXIF comment “hello” was not kept"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps one change from leaking into the next.
        Facts copy = original;
        c.change(copy);
        EXPECT_EQ(compare(original, copy), c.problems);
    }
    // An original without a place or a profile is not checked for them.
    Facts plain;
    Facts other = plain;
    other.latitude = 10;
    other.profileName = "sRGB";
    EXPECT_TRUE(compare(plain, other).empty());
}

TEST(PhotoValidator, StructuralSimilarity) {
    auto flat = [](int w, int h, float v) { return Luma{w, h, std::vector<float>(std::size_t(w * h), v)}; };
    Luma ramp{16, 16, {}};
    // Each row climbs from 0 to 1 in 16 steps, because i % 16 is the column.
    for (int i = 0; i < 256; ++i) ramp.values.push_back(float(i % 16) / 15.0f);
    EXPECT_NEAR(ssim(ramp, ramp, 8), 1.0, 1e-9);
    EXPECT_NEAR(ssim(flat(16, 16, 0.5f), flat(16, 16, 0.5f), 8), 1.0, 1e-9);
    // A flat picture has no variation to follow the ramp's, so the structural part of the score
    // falls close to zero even though the average brightness is the same.
    EXPECT_LT(ssim(ramp, flat(16, 16, 0.5f), 8), 0.1);
    // Sizes that differ score 0 instead of being scaled to fit or reported as an error.
    EXPECT_EQ(ssim(flat(16, 16, 0.5f), flat(16, 8, 0.5f), 8), 0);
    EXPECT_EQ(ssim(flat(7, 16, 0.5f), flat(7, 16, 0.5f), 8), 0); // narrower than a block
    // Only whole blocks count: a differing right edge narrower than a block is ignored.
    Luma a = flat(20, 8, 0.5f), b = a;
    // A width of 20 holds two whole 8-pixel blocks, columns 0 to 15; the loop blackens columns 16
    // to 19 only.
    for (int y = 0; y < 8; ++y)
        for (int x = 16; x < 20; ++x) b.values[std::size_t(y * 20 + x)] = 0;
    EXPECT_NEAR(ssim(a, b, 8), 1.0, 1e-9);
}

TEST(PhotoValidator, LumaScalesTheLongSideDown) {
    // The long side drops from 2000 to 1024, and 1000 × 1024 / 2000 gives 512. The 300-pixel
    // picture below is already under the limit and is not enlarged.
    auto l = luma(test::gradient(2000, 1000), 1024);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->width, 1024);
    EXPECT_EQ(l->height, 512);
    auto same = luma(test::gradient(300, 200), 1024);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width, 300);
    // An explicit size overrides the proportions: 50 × 60 gives 3000 values from a 3:2 picture.
    auto stretched = luma(test::gradient(300, 200), 1024, 50, 60);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->values.size(), 3000u);
    // White is 1, whatever the weighting.
    Bitmap white{4, 4, 3, 8, std::vector<std::uint8_t>(48, 255), {}};
    EXPECT_FLOAT_EQ(luma(white, 1024)->values[0], 1.0f);
}

class PhotoValidation : public ::testing::Test {
protected:
    test::TempDir dir;
    Bitmap picture = test::gradient(320, 240);

    // The orientation goes into both the EXIF block and the encoder's own metadata, so the two
    // agree in the files written here.
    std::filesystem::path write(const std::string& name, const Bitmap& p, double quality, const test::ExifSpec& exif) {
        test::writeHeic(dir / name, p, quality, {.exif = test::makeExif(exif), .orientation = exif.orientation});
        return dir / name;
    }
};

TEST_F(PhotoValidation, AGoodCopyIsOk) {
    auto original = write("original.heic", picture, 0.95, {});
    // The same pixels at a much lower quality make a file small enough to pass the saving rule,
    // while the picture stays above the similarity floor.
    auto copy = write("copy.heic", picture, 0.5, {});
    auto verdict = validate(original, copy);
    // The message looks for Failed with get_if first, because std::get would throw if the verdict
    // were NotWorthIt.
    ASSERT_TRUE(std::holds_alternative<Ok>(verdict)) << ::testing::PrintToString(std::get_if<Failed>(&verdict) ? std::get<Failed>(verdict).problems : std::vector<std::string>{});
    EXPECT_GT(std::get<Ok>(verdict).similarity, 0.93);
}

TEST_F(PhotoValidation, ACopyThatSavesTooLittleIsNotWorthIt) {
    auto original = write("original.heic", picture, 0.5, {});
    // Comparing a file with itself rules out metadata and picture differences, which leaves the
    // saving rule as the one reason to refuse.
    auto verdict = validate(original, original);
    EXPECT_EQ(verdict, Verdict(NotWorthIt{"would not save space: the copy is the same size as the original"}));
}

TEST_F(PhotoValidation, MetadataProblemsComeBeforeTheSimilarityProblem) {
    auto original = write("original.heic", picture, 0.95, {.userComment = "kept"});
    Bitmap other = test::gradient(320, 240);
    // Overwrites the gradient with repeatable noise between 0 and 250, so the picture check is
    // sure to fail on each run.
    for (std::size_t i = 0; i < other.pixels.size(); ++i) other.pixels[i] = std::uint8_t((i * 7919) % 251);
    // Three facts differ from the original: the location is dropped through the empty latitude,
    // the orientation is 3, and the comment is left at its empty default.
    auto copy = write("copy.heic", other, 0.5, {.latitude = "", .orientation = 3});
    auto verdict = validate(original, copy);
    ASSERT_TRUE(std::holds_alternative<Failed>(verdict));
    auto problems = std::get<Failed>(verdict).problems;
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(problems.begin(), problems.begin() + 3),
              (std::vector<std::string>{"orientation is 3 instead of 1", "GPS location was not kept",
                                        "EXIF comment “kept” was not kept"}));
    // rfind from position 0 tests how the text starts. The digits after "0." depend on the
    // encoder, so they are left unchecked.
    EXPECT_EQ(problems.back().rfind("the picture differs from the original too much (similarity 0.", 0), 0u);
    EXPECT_NE(problems.back().find(", at least 0.93 needed)"), std::string::npos);
}

// A photo dated only in its XMP is dated all the same (the library shows that date), so a copy
// without it has lost the photo's date.
TEST_F(PhotoValidation, ADateOnlyTheXmpHoldsMustBeKept) {
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
        "photoshop:DateCreated=\"2019-03-10T08:30:00+05:30\"/></rdf:RDF></x:xmpmeta>";
    const Bytes xmp(packet.begin(), packet.end());
    // The date tag is still written, but empty. The validator has to treat that as no date and
    // turn to the XMP.
    const Bytes exif = test::makeExif({.dateTimeOriginal = "", .offsetTimeOriginal = ""});
    test::writeHeic(dir / "original.heic", picture, 0.95, {.exif = exif, .xmp = xmp});
    test::writeHeic(dir / "kept.heic", picture, 0.5, {.exif = exif, .xmp = xmp});
    test::writeHeic(dir / "lost.heic", picture, 0.5, {.exif = exif});
    const auto original = facts(dir / "original.heic");
    ASSERT_TRUE(original);
    // The XMP date is brought into EXIF form and split: the local time becomes the date taken and
    // "+05:30" becomes the zone. Hence one lost XMP property is reported below as two problems.
    EXPECT_EQ(original->dateTaken, "2019:03:10 08:30:00");
    EXPECT_EQ(original->offsetTaken, "+05:30");
    EXPECT_TRUE(std::holds_alternative<Ok>(validate(dir / "original.heic", dir / "kept.heic")));
    const auto lost = validate(dir / "original.heic", dir / "lost.heic");
    ASSERT_TRUE(std::holds_alternative<Failed>(lost));
    EXPECT_EQ(std::get<Failed>(lost).problems,
              (std::vector<std::string>{"EXIF date taken was not kept", "EXIF time zone was not kept"}));
}

// Clearly alike yet visibly changed is still too far: the floor is 0.93, not merely "similar".
TEST_F(PhotoValidation, ACopySomewhatLikeItsOriginalIsRejected) {
    auto original = write("original.heic", picture, 0.95, {});
    Bitmap noisy = picture;
    // Shifts each sample by -10 to +10. The clamp matters at the ends: without it, 3 - 10 would
    // wrap round to 249 and turn slight noise into bright specks.
    for (std::size_t i = 0; i < noisy.pixels.size(); ++i)
        noisy.pixels[i] = std::uint8_t(std::clamp(int(noisy.pixels[i]) + int((i * 7919) % 21) - 10, 0, 255));
    // The high quality keeps the encoder from smoothing the noise away, which would lift the
    // score.
    auto copy = write("copy.heic", noisy, 0.9, {});
    const auto score = similarity(original, copy);
    // These asserts check the test's own premise, a score between 0.5 and 0.93, so a change in the
    // encoder shows up here and not as a puzzling verdict.
    ASSERT_TRUE(score);
    ASSERT_GT(*score, 0.5);
    ASSERT_LT(*score, 0.93);
    auto verdict = validate(original, copy);
    ASSERT_TRUE(std::holds_alternative<Failed>(verdict));
    EXPECT_EQ(std::get<Failed>(verdict).problems.back().rfind("the picture differs from the original too much", 0), 0u);
}

TEST_F(PhotoValidation, TinyPicturesCannotBeShownToBeTheSame) {
    auto original = write("original.heic", test::gradient(6, 6), 0.95, {});
    auto copy = write("copy.heic", test::gradient(6, 6), 0.5, {});
    // Six pixels are too few for one comparison block, so the score is 0 although the pictures
    // match. The result is a refusal, not a pass by default.
    EXPECT_EQ(validate(original, copy),
              Verdict(Failed{{"the picture differs from the original too much (similarity 0.000, at least 0.93 needed)"}}));
}

TEST_F(PhotoValidation, UnreadableFilesAndAWrongResize) {
    test::writeFile(dir / "empty.heic", "");
    auto good = write("good.heic", picture, 0.5, {});
    EXPECT_EQ(validate(dir / "empty.heic", good), Verdict(Failed{{"the original could not be read"}}));
    EXPECT_EQ(validate(good, dir / "missing.heic"), Verdict(Failed{{"the copy could not be decoded"}}));
    // The first size is what the original must measure, the second what the copy must. The
    // original here is 320×240, so the request does not belong to it.
    PhotoResize resize{{640, 480}, {320, 240}};
    // The same file stands on both sides and would save nothing, yet the verdict is Failed: a
    // failure takes precedence over NotWorthIt.
    EXPECT_EQ(validate(good, good, nullptr, resize),
              Verdict(Failed{{"the original is 320×240, not 640 × 480"}}));
}

TEST_F(PhotoValidation, ADownscaledCopyIsCheckedAtItsNewSize) {
    auto original = write("original.heic", test::smooth(640, 480), 0.95, {});
    auto small = resampledLanczos(test::smooth(640, 480), 320, 240);
    ASSERT_TRUE(small);
    auto copy = write("copy.heic", *small, 0.6, {});
    // With the resize given, 320×240 is the size the copy should have, and the similarity is
    // judged at that size. The second call, without it, holds the same copy to the original's
    // 640×480.
    auto downscaled = validate(original, copy, nullptr, PhotoResize{{640, 480}, {320, 240}});
    EXPECT_TRUE(std::holds_alternative<Ok>(downscaled)) << ::testing::PrintToString(std::get<Failed>(downscaled).problems);
    auto verdict = validate(original, copy);
    ASSERT_TRUE(std::holds_alternative<Failed>(verdict));
    EXPECT_EQ(std::get<Failed>(verdict).problems.front(), "size is 320×240 instead of 640×480");
}

TEST_F(PhotoValidation, ARenderingIsTheReferenceInTheOriginalsStoredOrientation) {
    // The original stores its pixels turned (orientation 6); the rendering arrives upright.
    Bitmap stored = test::gradient(320, 240);
    auto original = write("original.heic", stored, 0.95, {.orientation = 6});
    // Orientation 6 is a quarter turn, so the upright bitmap is 240×320 while both files store
    // 320×240. The validator has to turn the rendering back before comparing, or the sizes would
    // not even match.
    Bitmap upright = oriented(stored, 6);
    auto copy = write("copy.heic", stored, 0.5, {.orientation = 6});
    EXPECT_TRUE(std::holds_alternative<Ok>(validate(original, copy, &upright)));

    // The pixels stay right and only the profile is unreadable. Colours that cannot be interpreted
    // end in Failed with this single problem, not in a comparison that assumes sRGB.
    Bitmap broken = upright;
    broken.icc = {1, 2, 3};
    EXPECT_EQ(validate(original, copy, &broken),
              Verdict(Failed{{"the colour profile of the library's rendering could not be read"}}));
}

} // namespace
} // namespace shrinkwell
