/*
 * Checks how a photo's format is read from its type identifier or its file name, how the two are
 * combined, and how a format is written to JSON and named for display. The first two tests pin
 * each reader alone with a table; the third covers both together, where the file name is consulted
 * once the identifier has yielded other.
 */
#include "model/photos/PhotoFormat.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

TEST(PhotoFormat, FromTypeIdentifier) {
    // Case does not matter, as "Public.JPEG" shows, but a beginning that looks right is not
    // enough: "public.jpeg-2000" and "public.jpeg.x" start like a JPEG and are other.
    const std::pair<const char*, PhotoFormat> cases[] = {
        {"public.jpeg", PhotoFormat::jpeg},         {"Public.JPEG", PhotoFormat::jpeg},
        {"public.jpg", PhotoFormat::jpeg},          {"public.png", PhotoFormat::png},
        {"public.heics", PhotoFormat::heic},        {"public.heif", PhotoFormat::heic},
        {"public.tiff", PhotoFormat::tiff},         {"com.compuserve.gif", PhotoFormat::gif},
        {"com.adobe.raw-image", PhotoFormat::raw},  {"public.camera-raw-image", PhotoFormat::raw},
        {"com.maker.cr3-raw-image", PhotoFormat::raw}, {"com.maker.raw.v2", PhotoFormat::raw},
        {"public.jpeg-2000", PhotoFormat::other},   {"public.jpeg.x", PhotoFormat::other},
        {"", PhotoFormat::other},
    };
    for (const auto& [uti, expected] : cases) EXPECT_EQ(photoFormatFromUti(uti), expected) << uti;
}

TEST(PhotoFormat, FromFileNameTakesTheLastExtensionOfTheLastComponent) {
    // The two readers differ: "x.heics" is other here, though the identifier "public.heics" is
    // heic. In "dir.jpg/name" the dot belongs to the folder, so the name has no extension.
    const std::pair<const char*, PhotoFormat> cases[] = {
        {"IMG_1.JPG", PhotoFormat::jpeg},   {"a.jpeg", PhotoFormat::jpeg},    {"IMG_1", PhotoFormat::other},
        {"x.heics", PhotoFormat::other},    {"x.HEIF", PhotoFormat::heic},    {"x.jpg.DNG", PhotoFormat::raw},
        {"scan.tif", PhotoFormat::tiff},    {"a.rw2", PhotoFormat::raw},      {"dir.jpg/name", PhotoFormat::other},
        {"/p/q/r.png", PhotoFormat::png},   {"trailing.", PhotoFormat::other}, {"", PhotoFormat::other},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(photoFormatFromFilename(name), expected) << name;
}

TEST(PhotoFormat, IdentifierDecidesAndFileNameOnlyFillsIn) {
    EXPECT_EQ(photoFormatOf("public.jpeg", "IMG_1.dng"), PhotoFormat::jpeg);
    EXPECT_EQ(photoFormatOf("com.unknown", "IMG_1.dng"), PhotoFormat::raw);
    EXPECT_EQ(photoFormatOf("public.camera-raw-image", "IMG_1.jpg"), PhotoFormat::raw);
    EXPECT_EQ(photoFormatOf("com.unknown", "IMG_1.xyz"), PhotoFormat::other);
}

TEST(PhotoFormat, RawStringsAndDisplayNames) {
    EXPECT_EQ(enumFromRaw<PhotoFormat>("JPEG"), std::nullopt);
    EXPECT_EQ(enumFromRaw<PhotoFormat>("heic"), PhotoFormat::heic);
    EXPECT_EQ(displayName(PhotoFormat::other), "Other");
    EXPECT_EQ(displayName(PhotoFormat::heic), "HEIC");
    EXPECT_EQ(Json(PhotoFormat::raw), "raw");
    for (PhotoFormat f : allCases<PhotoFormat>()) EXPECT_EQ(Json(f).get<PhotoFormat>(), f);
    // The display name "Other" is not a raw string, so reading it throws, as does a value that is
    // not a string.
    EXPECT_THROW(Json("Other").get<PhotoFormat>(), JsonFormatError);
    EXPECT_THROW(Json(3).get<PhotoFormat>(), JsonFormatError);
}
