/*
 * Checks how a new scan of the library is merged with what the previous one left. reconcile takes
 * the scanned stubs, the earlier candidates and the photos set aside, and each stub goes one of
 * four ways: not tracked, reused, still set aside, or pending. A pending photo appears both in the
 * index, as a placeholder, and in the pending list. stub and resolved build a matching pair, so a
 * test can change one fact and see which way the photo goes.
 */
#include "model/photos/PhotoScanPlan.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace std::chrono_literals;

namespace {
const TimePoint modified = *fromUtc(2025, 3, 4, 5, 6, 7);

// 4000 x 3000 is below the area from which a plain HEIC photo is tracked, so the tests that use
// HEIC also set the Live bit or sizes of their own.
PhotoStub stub(std::string id, std::string uti = "public.jpeg", std::uint64_t subtypes = 0) {
    PhotoStub s;
    s.id = std::move(id);
    s.uniformTypeIdentifier = std::move(uti);
    s.pixelWidth = 4000;
    s.pixelHeight = 3000;
    s.mediaSubtypes = subtypes;
    s.modificationDate = modified;
    return s;
}

// A fully resolved candidate of the stub, as the library would give it.
PhotoCandidate resolved(const PhotoStub& s) {
    // Starting from the stub's own facts makes the two agree, date included, until a test changes
    // one. A Live Photo also gets its paired video size, since without it the candidate would not
    // be reused.
    PhotoCandidate c = PhotoCandidate::pending(s);
    c.isPending.reset();
    c.filename = "IMG_" + s.id + ".JPG";
    c.sizeBytes = 3'000'000;
    if (c.isLive()) c.pairedVideoBytes = 2'000'000;
    return c;
}

std::vector<std::string> idsOf(const PhotoIndex& index) {
    std::vector<std::string> out;
    for (const auto& c : index.photos) out.push_back(c.id);
    return out;
}

std::vector<std::string> idsOf(const std::vector<PhotoStub>& stubs) {
    std::vector<std::string> out;
    for (const auto& s : stubs) out.push_back(s.id);
    return out;
}

// Whether the one stub's previous candidate is reused (true) or its photo becomes pending (false).
bool reused(const PhotoStub& s, const PhotoCandidate& previous) {
    // Needs a stub that is tracked, and passes no set-aside photos, so exactly one photo must come
    // back, reused or pending.
    auto r = PhotoScanPlan::reconcile({s}, {previous}, {});
    EXPECT_EQ(r.index.photos.size(), 1u);
    // A failed EXPECT does not end the function, so this keeps the next line from reading an empty
    // list.
    if (r.index.photos.empty()) return false;
    const bool kept = !r.index.photos[0].pendingPlaceholder();
    EXPECT_EQ(r.pending.size(), kept ? 0u : 1u);
    return kept;
}
} // namespace

TEST(PhotoScanPlan, SmallNonLiveHeicPhotosAreNotTracked) {
    struct Case {
        const char* uti;
        const char* filename;
        // The area decides, not one side: 19,999,999 x 1 is too small and 4000 x 5000 = 20,000,000
        // is just enough. The last row's product, 1.6e19, is beyond a signed 64-bit integer, whose
        // largest value is about 9.2e18.
        std::int64_t width, height;
        std::uint64_t subtypes;
        bool tracked;
    } cases[] = {
        {"public.heic", "", 19'999'999, 1, 0, false},
        {"public.heic", "", 20'000'000, 1, 0, true},
        {"public.heic", "", 4000, 5000, 0, true},
        {"public.heic", "", 0, 3000, 0, false},
        {"public.heic", "", 100, 100, PhotoSubtype::live, true},
        {"public.jpeg", "a.heic", 100, 100, 0, true},                // the file name is not consulted
        {"public.heic", "", 4'000'000'000, 4'000'000'000, 0, true}, // no overflow into a small size
    };
    for (const auto& c : cases) {
        PhotoStub s = stub("a", c.uti, c.subtypes);
        s.filename = c.filename;
        s.pixelWidth = c.width;
        s.pixelHeight = c.height;
        // The matching stamp lets a tracked photo land in skipped instead of the index, so both
        // are looked at. An untracked photo is in neither, and its stamp is dropped too.
        auto r = PhotoScanPlan::reconcile({s}, {}, {{"a", PhotoScanPlan::setAsideStamp(modified)}});
        const bool tracked = !r.index.photos.empty() || !r.skipped.empty();
        EXPECT_EQ(tracked, c.tracked) << c.uti << " " << c.width << "x" << c.height;
        if (!c.tracked) {
            EXPECT_TRUE(r.pending.empty() && r.skipped.empty());
        }
    }
}

TEST(PhotoScanPlan, UnchangedCandidatesAreReusedWithinOneSecond) {
    PhotoStub s = stub("a");
    PhotoCandidate c = resolved(s);

    // The limit applies in both directions and excludes the full second: 999 ms passes, 1 s does
    // not.
    c.modificationDate = modified + 500ms;
    EXPECT_TRUE(reused(s, c));
    c.modificationDate = modified - 999ms;
    EXPECT_TRUE(reused(s, c));
    c.modificationDate = modified + 1s;
    EXPECT_FALSE(reused(s, c));
    c.modificationDate = modified - 1s;
    EXPECT_FALSE(reused(s, c));

    c.modificationDate.reset();
    EXPECT_FALSE(reused(s, c)) << "one date absent counts as changed";
    s.modificationDate.reset();
    EXPECT_TRUE(reused(s, c)) << "both absent";

    // Both dates are still absent, which alone would allow reuse, so the refusal comes from the
    // pending state.
    PhotoCandidate placeholder = PhotoCandidate::pending(s);
    EXPECT_FALSE(reused(s, placeholder)) << "a pending candidate is never kept";
}

TEST(PhotoScanPlan, ReuseNeedsTheFactsThatRawAndLivePhotosRelyOn) {
    PhotoStub plain = stub("a");
    PhotoCandidate pair = resolved(plain);
    pair.hasRAWPair = true;
    // The pair gains one missing fact at a time, so each refusal can be put down to what is still
    // absent.
    EXPECT_FALSE(reused(plain, pair)) << "RAW pair without alternate";
    pair.alternate = AlternatePhoto{"a.DNG", "com.adobe.raw-image", 20'000'000};
    EXPECT_FALSE(reused(plain, pair)) << "non-Live RAW pair without companion bytes";
    pair.originalCompanionBytes = 20'000'000;
    EXPECT_TRUE(reused(plain, pair));

    PhotoStub liveStub = stub("b", "public.heic", PhotoSubtype::live);
    PhotoCandidate live = resolved(liveStub);
    live.hasRAWPair = true;
    live.alternate = pair.alternate;
    EXPECT_TRUE(reused(liveStub, live)) << "a Live RAW pair needs no companion bytes";
    live.pairedVideoBytes.reset();
    EXPECT_FALSE(reused(liveStub, live)) << "Live without paired video bytes";

    // Starts afresh, since the RAW pair and the removed video size would blur the checks on the
    // edit.
    live = resolved(liveStub);
    live.isEdited = true;
    EXPECT_FALSE(reused(liveStub, live)) << "edited Live without liveEdit";
    live.liveEdit = LiveEdit::rendered;
    EXPECT_TRUE(reused(liveStub, live));
    live.liveEdit = LiveEdit::still;
    EXPECT_FALSE(reused(liveStub, live)) << "a still edit needs companion bytes";
    live.originalCompanionBytes = 1;
    EXPECT_TRUE(reused(liveStub, live));

    // The Live bit must agree both ways.
    EXPECT_FALSE(reused(plain, resolved(stub("a", "public.jpeg", PhotoSubtype::live))));
    // The dates agree here, so the changed Live bit is what forces the photo to be read again.
    PhotoStub nowLive = stub("a", "public.jpeg", PhotoSubtype::live);
    EXPECT_FALSE(reused(nowLive, resolved(plain)));
}

TEST(PhotoScanPlan, AReusedCandidateStaysAsItWasExceptForTheGainMap) {
    PhotoStub s = stub("a");
    PhotoCandidate c = resolved(s);
    c.hasGainMap = false;
    // The date is left alone, so the new width and name neither count as a change nor reach the
    // reused candidate.
    s.pixelWidth = 1;
    s.filename = "renamed.jpg";
    auto r = PhotoScanPlan::reconcile({s}, {c}, {});
    EXPECT_EQ(r.index.photos, std::vector<PhotoCandidate>{c}) << "stub without a gain-map fact keeps the candidate's";

    // A gain-map value on the stub replaces the candidate's without making the photo pending.
    s.hasGainMap = true;
    r = PhotoScanPlan::reconcile({s}, {c}, {});
    c.hasGainMap = true;
    EXPECT_EQ(r.index.photos, std::vector<PhotoCandidate>{c});
}

TEST(PhotoScanPlan, SetAsidePhotosStayAsideOnlyWhileTheirDateMatchesExactly) {
    const double stamp = PhotoScanPlan::setAsideStamp(modified);
    PhotoStub same = stub("same");
    PhotoStub moved = stub("moved");
    // Reuse would forgive this difference, but a set-aside stamp does not: 1 ms is enough to bring
    // the photo back as pending.
    moved.modificationDate = modified + 1ms;
    PhotoStub undated = stub("undated");
    undated.modificationDate.reset();
    PhotoStub epoch = stub("epoch");
    epoch.modificationDate = TimePoint{};
    PhotoStub live = stub("live", "public.heic", PhotoSubtype::live);
    // A missing date and the epoch itself both match a stored 0. "live" becomes pending in spite
    // of its matching stamp, and "gone" has no stub, so its entry is dropped.
    PhotoScanPlan::SetAside skipped{{"same", stamp},   {"moved", stamp}, {"undated", 0},
                                    {"epoch", 0},      {"live", stamp},  {"gone", stamp}};

    auto r = PhotoScanPlan::reconcile({same, moved, undated, epoch, live}, {}, skipped);
    EXPECT_EQ(r.skipped, (PhotoScanPlan::SetAside{{"same", stamp}, {"undated", 0}, {"epoch", 0}}));
    EXPECT_EQ(idsOf(r.pending), (std::vector<std::string>{"moved", "live"}));
    EXPECT_EQ(idsOf(r.index), (std::vector<std::string>{"moved", "live"}));
    EXPECT_EQ(r.index.photos[0], PhotoCandidate::pending(moved));

    // A reused candidate drops its old set-aside entry.
    r = PhotoScanPlan::reconcile({same}, {resolved(same)}, skipped);
    // The stamp for "same" still matches, so reuse takes precedence and the photo is not in both
    // places.
    EXPECT_TRUE(r.skipped.empty());
    EXPECT_EQ(idsOf(r.index), std::vector<std::string>{"same"});
}

TEST(PhotoScanPlan, KeepsScanOrderAndTheLaterDuplicate) {
    PhotoStub a = stub("a"), b = stub("b"), c = stub("c");
    PhotoCandidate oldB = resolved(b);
    PhotoCandidate newerB = resolved(b);
    newerB.sizeBytes = 9;
    // b is scanned twice and known twice. Both rows stay in the index, and positions points to the
    // later one, 3.
    auto r = PhotoScanPlan::reconcile({c, b, a, b}, {oldB, newerB}, {});
    EXPECT_EQ(idsOf(r.index), (std::vector<std::string>{"c", "b", "a", "b"}));
    EXPECT_EQ(r.index.photos[1].sizeBytes, 9) << "the later of two previous candidates wins";
    EXPECT_EQ(r.index.positions.at("b"), 3u);
    // Both rows of b are reused, so neither is pending.
    EXPECT_EQ(idsOf(r.pending), (std::vector<std::string>{"c", "a"}));

    // The stubs decide what remains: with none, the earlier candidate and the set-aside entry both
    // go.
    auto empty = PhotoScanPlan::reconcile({}, {oldB}, {{"b", 1.0}});
    EXPECT_EQ(empty, PhotoScanPlan::Reconciled{});
}
