// The frame feed: scaling that keeps layout and side data, the bounded hand-off, failures and stop.
#include "platform/media/ScaledFeed.h"

#include "platform/media/NativeExportError.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace shrinkwell::media {
namespace {

using namespace std::chrono_literals;

FramePtr feedFrame(int width, int height, AVPixelFormat format, std::int64_t pts) {
    FramePtr f = newFrame();
    f->format = format;
    f->width = width;
    f->height = height;
    checked(av_frame_get_buffer(f.get(), 0));
    for (int plane = 0; plane < 4 && f->buf[plane]; ++plane) std::fill_n(f->buf[plane]->data, f->buf[plane]->size, uint8_t(100));
    f->pts = pts;
    f->color_trc = AVCOL_TRC_ARIB_STD_B67;
    f->color_primaries = AVCOL_PRI_BT2020;
    return f;
}

// Waits until `condition` holds, a minute at most.
template <typename Condition>
bool eventually(Condition condition) {
    for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

// A source of `count` frames; frame number `bad` (if any) is of a layout that cannot be scaled.
ScaledFeed::FrameSource frames(int count, int width, int height, AVPixelFormat format, int bad = -1) {
    return [=, n = 0]() mutable -> FramePtr {
        if (n >= count) return nullptr;
        int i = n++;
        return feedFrame(width, height, i == bad ? AV_PIX_FMT_RGB24 : format, i);
    };
}

// Takes every item until the feed finishes or fails.
std::vector<FramePtr> drain(ScaledFeed& feed) {
    std::vector<FramePtr> out;
    for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
        auto item = feed.next();
        if (std::holds_alternative<ScaledFeed::Finished>(item)) return out;
        if (auto* f = std::get_if<FramePtr>(&item)) out.push_back(std::move(*f));
        else std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the feed never finished";
    return out;
}

TEST(ScaledFeed, FramesOfTheTargetSizePassUnchanged) {
    FramePtr first = feedFrame(64, 48, AV_PIX_FMT_NV12, 0);
    const uint8_t* firstData = first->data[0];
    ScaledFeed feed([n = 1]() mutable { return n < 6 ? feedFrame(64, 48, AV_PIX_FMT_NV12, n++) : nullptr; }, std::move(first), 64, 48);
    auto out = drain(feed);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0]->data[0], firstData); // the read-ahead frame, first and not copied
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i]->pts, static_cast<std::int64_t>(i));
    EXPECT_FALSE(feed.madeScaler());
}

TEST(ScaledFeed, ScaledFramesKeepLayoutTimesTagsAndSideData) {
    for (AVPixelFormat format : {AV_PIX_FMT_NV12, AV_PIX_FMT_P010LE}) {
        SCOPED_TRACE(av_get_pix_fmt_name(format));
        FramePtr first = feedFrame(320, 240, format, 7);
        auto* mastering = av_mastering_display_metadata_create_side_data(first.get());
        mastering->has_luminance = 1;
        mastering->max_luminance = {1000, 1};
        ScaledFeed feed(frames(0, 0, 0, format), std::move(first), 160, 90);
        auto out = drain(feed);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]->width, 160);
        EXPECT_EQ(out[0]->height, 90);
        EXPECT_EQ(out[0]->format, format);
        EXPECT_EQ(out[0]->pts, 7);
        EXPECT_EQ(out[0]->color_trc, AVCOL_TRC_ARIB_STD_B67);
        EXPECT_NE(av_frame_get_side_data(out[0].get(), AV_FRAME_DATA_MASTERING_DISPLAY_METADATA), nullptr);
        EXPECT_TRUE(feed.madeScaler());
    }
}

TEST(ScaledFeed, AFailureIsThrownBeforeTheFramesStillWaiting) {
    // Frame 5 cannot be scaled. After two frames are taken, frames 2 to 4 wait when it fails;
    // none of them is handed over after the failure.
    ScaledFeed feed(frames(20, 64, 48, AV_PIX_FMT_NV12, 5), nullptr, 32, 24);
    for (int taken = 0; taken < 2;) {
        ASSERT_TRUE(eventually([&] { return feed.readyCount() == ScaledFeed::capacity; }));
        ASSERT_TRUE(std::holds_alternative<FramePtr>(feed.next()));
        ++taken;
    }
    ASSERT_TRUE(eventually([&] { return feed.hasFailed(); }));
    EXPECT_EQ(feed.readyCount(), 3u);
    for (int call = 0; call < 2; ++call) { // and it stays
        try {
            feed.next();
            ADD_FAILURE() << "a frame was handed over after the failure";
        } catch (const NativeExportError& e) {
            EXPECT_STREQ(e.what(), "Unexpected decoded pixel format");
        }
    }
}

TEST(ScaledFeed, UnscalableLayoutsAreRefused) {
    FrameScaler scaler;
    EXPECT_THROW(scaler.scale(feedFrame(64, 48, AV_PIX_FMT_YUV444P, 0), 32, 24), NativeExportError);
    EXPECT_THROW(scaler.scale(nullptr, 32, 24), NativeExportError);
    // The same layout at the target size needs no scaling, so it passes.
    EXPECT_NO_THROW(scaler.scale(feedFrame(32, 24, AV_PIX_FMT_YUV444P, 0), 32, 24));
}

TEST(ScaledFeed, AnEmptyTrackWaitsUntilTheThreadEndsThenFinishes) {
    std::atomic<bool> release = false;
    ScaledFeed feed([&]() -> FramePtr {
        (void)eventually([&] { return release.load(); });
        return nullptr;
    }, nullptr, 32, 24);
    EXPECT_TRUE(std::holds_alternative<ScaledFeed::Waiting>(feed.next()));
    release = true;
    EXPECT_TRUE(drain(feed).empty());
    EXPECT_TRUE(std::holds_alternative<ScaledFeed::Finished>(feed.next())); // and stays finished
}

TEST(ScaledFeed, HoldsAtMostFourAndStopsWhileWaitingForRoom) {
    ScaledFeed feed(frames(50, 64, 48, AV_PIX_FMT_NV12), nullptr, 32, 24);
    ASSERT_TRUE(eventually([&] { return feed.readyCount() == ScaledFeed::capacity; }));
    std::this_thread::sleep_for(20ms); // a fifth frame would arrive now if it could
    EXPECT_EQ(feed.readyCount(), ScaledFeed::capacity);
    EXPECT_EQ(feed.mostReady(), ScaledFeed::capacity);
    feed.stop();
    EXPECT_EQ(feed.readyCount(), 0u);
    feed.stop(); // returns at once
    EXPECT_TRUE(std::holds_alternative<ScaledFeed::Finished>(feed.next()));
}

} // namespace
} // namespace shrinkwell::media
