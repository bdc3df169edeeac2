// Measure Exactly measures at the quality the result card shows, so its result replaces the
// card's estimate instead of landing under another quality.
#include "appmodel/inspector/PhotoMeasure.h"

#include "../QueueingTestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

TEST(PhotoMeasure, MeasuresTheCompressiblePhotosAtTheCardsQuality) {
    test::QueueingModel h;
    auto jpeg = test::jpegPhoto("j");
    auto png = jpeg;
    png.id = "p";
    png.filename = "p.PNG";
    png.uniformTypeIdentifier = "public.png";
    for (auto quality : {PhotoQuality::smaller, PhotoQuality::high}) {
        SCOPED_TRACE(rawValue(quality));
        h.settings.setPhotoQuality(quality);
        auto request = PhotoMeasure::of(*h.model, {MediaItem(jpeg), MediaItem(png)});
        EXPECT_EQ(request.quality, h.model->rowContext().photoQuality);
        EXPECT_EQ(request.quality, quality);
        ASSERT_EQ(request.photos.size(), 1u) << "the PNG is kept as is while PNG is off";
        EXPECT_EQ(request.photos[0].id(), MediaItem(jpeg).id());
        // The key the store files the measurement under is the one the card reads.
        EXPECT_EQ(PhotoEstimateStore::key(request.photos[0], request.quality, request.resolution),
                  MediaRowContext::photoExactKey(MediaItem(jpeg), h.model->rowContext().photoQuality,
                                                 h.model->rowContext().photoResolution));
    }
}

} // namespace
} // namespace shrinkwell
