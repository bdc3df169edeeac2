/*
 * Checks how a media source becomes a media item. A photo library id is answered from the lists of
 * a finished scan where possible and otherwise by one lookup in the library, while a file path
 * gives its size and a probe as far as those can be read. The harness replaces the lookup, the
 * tool discovery and the probe with closures that the tests steer and count. Answers come through
 * the main queue, so a test has to pump it to receive one.
 */
#include "LibraryModelHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

namespace shrinkwell {
namespace {

using test::pumpUntil;
using test::scanEnded;

// A scanned library that knows V1 and P1; the library itself also holds assets the scan never saw.
struct ResolvingModel : test::LibraryModelHarness {
    // Atomic because the closures that use these may run on the model's worker threads while the
    // test reads or sets them.
    std::atomic<int> lookups = 0;
    std::atomic<int> probes = 0;
    std::atomic<bool> toolsMissing = false;
    // Declared last so that it is destroyed first: its closures reach the counters above through
    // this.
    std::unique_ptr<AppModel> model;

    ResolvingModel() {
        library.state->videos = {test::videoCandidate("V1")};
        library.state->stubs = {test::photoStub("P1")};
        auto access = library.access();
        access.lookup = [this](const std::vector<std::string>& ids, int) {
            ++lookups;
            PhotoLibraryAccess::Present present;
            // Answers only a request for exactly this one id. Any other list, such as one that
            // names both remote assets, finds nothing.
            if (ids == std::vector<std::string>{"remote-video"}) present.videos = {test::videoCandidate("remote-video", 640, 480)};
            if (ids == std::vector<std::string>{"remote-photo"}) present.photos = {test::photoStub("remote-photo")};
            return present;
        };
        auto options = libraryOptions();
        options.discoverTools = [this] {
            if (toolsMissing) throw Error("ffprobe is missing.");
            return Toolchain{};
        };
        options.probeServices.probe = [this](const std::filesystem::path& file, const Toolchain&, std::stop_token) {
            ++probes;
            // A missing file fails in the probe, not in the tool discovery, so the two ways of
            // ending up without a probe stay apart.
            if (!std::filesystem::exists(file)) throw Error("unreadable");
            ProbeResult probe;
            probe.videoCodec = "hevc";
            return probe;
        };
        model = std::make_unique<AppModel>(main, std::move(access), std::move(options));
        main.pump();
    }

    void scan() {
        model->scan().startAudit(ScanMode::shown);
        ASSERT_TRUE(pumpUntil(main, [&] { return scanEnded(*model); }));
    }

    std::optional<MediaItem> resolve(const MediaSource& source) {
        // The outer optional tells whether an answer came, the inner one whether it held an item.
        // Without both, "no such item" would look the same as "not answered yet".
        std::optional<std::optional<MediaItem>> answer;
        model->resolveItem(source, [&](std::optional<MediaItem> item) { answer = std::move(item); });
        // Holds for listed items too, which need no lookup: a caller may count on its callback not
        // running inside the call.
        EXPECT_FALSE(answer) << "answered before the call returned";
        EXPECT_TRUE(pumpUntil(main, [&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    }
};

TEST(ResolveItem, ListedItemsAreReusedAndOthersAreReadFromTheLibrary) {
    ResolvingModel h;
    h.scan();
    ASSERT_TRUE(h.model->scan().photosScanned());
    // Drops any lookups made during the scan; each case below then compares the count before and
    // after its own request.
    h.lookups = 0;

    struct Case {
        std::string id;
        std::optional<MediaKind> kind; // none: no item
        bool readsLibrary;
    };
    for (const auto& c : {Case{"V1", MediaKind::video, false}, Case{"P1", MediaKind::photo, false},
                          Case{"remote-video", MediaKind::video, true}, Case{"remote-photo", MediaKind::photo, true},
                          Case{"gone", std::nullopt, true}}) {
        SCOPED_TRACE(c.id);
        const int before = h.lookups;
        const auto item = h.resolve(MediaSource::photos(c.id));
        // "gone" costs a lookup as well: the library has to be asked before the answer can be that
        // there is no item.
        EXPECT_EQ(h.lookups - before, c.readsLibrary ? 1 : 0);
        ASSERT_EQ(item.has_value(), c.kind.has_value());
        if (!item) continue;
        EXPECT_EQ(item->source, MediaSource::photos(c.id));
        EXPECT_EQ(item->kind, *c.kind);
    }
    // A photo the scan did not list is a pending placeholder until its file is read.
    const auto pending = h.resolve(MediaSource::photos("remote-photo"));
    ASSERT_TRUE(pending && pending->photo);
    EXPECT_TRUE(pending->photo->pendingPlaceholder());
}

TEST(ResolveItem, BeforeAPhotoScanThePhotoIsAskedOfTheLibrary) {
    ResolvingModel h;
    // The photo is in the list, but no photo scan has finished, so the list alone does not settle
    // it and one lookup is still made.
    h.model->photoList().setPhotoIndex(PhotoIndex({PhotoCandidate::pending(test::photoStub("remote-photo"))}));
    ASSERT_FALSE(h.model->scan().photosScanned());
    const auto item = h.resolve(MediaSource::photos("remote-photo"));
    EXPECT_EQ(h.lookups, 1);
    EXPECT_TRUE(item.has_value());
}

// A file always resolves; what cannot be read only costs facts.
TEST(ResolveItem, AFileResolvesWithItsSizeAndProbeWhereTheyCanBeRead) {
    ResolvingModel h;
    const auto file = h.folder / "clip.mov";
    // The stream is a temporary that closes at the end of the statement, so all 1234 bytes are on
    // disk before the file is resolved.
    std::ofstream(file) << std::string(1234, 'x');

    struct Case {
        const char* name;
        std::filesystem::path path;
        bool toolsMissing;
        std::int64_t size;
        bool probed;
    };
    for (const auto& c : {Case{"a readable file", file, false, 1234, true},
                          Case{"without tools", file, true, 1234, false},
                          Case{"a missing file", h.folder / "gone.mov", false, 0, false}}) {
        SCOPED_TRACE(c.name);
        // Set anew for each case. The missing file runs with tools present, so its size of 0 and
        // its lack of a probe come from the file alone.
        h.toolsMissing = c.toolsMissing;
        const auto item = h.resolve(MediaSource::file(c.path.string()));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->source, MediaSource::file(c.path.string()));
        EXPECT_EQ(item->sizeBytes, c.size);
        EXPECT_EQ(item->probe.has_value(), c.probed);
        if (c.probed) {
            EXPECT_EQ(item->probe->videoCodec, "hevc");
        }
    }
}

TEST(ResolveItem, AnAnswerDueAfterTheModelIsGoneIsDropped) {
    auto h = std::make_unique<ResolvingModel>();
    bool answered = false;
    h->model->resolveItem(MediaSource::photos("remote-video"), [&](std::optional<MediaItem>) { answered = true; });
    // The model goes while the request is open and the main queue lives on. Pumping it afterwards
    // runs whatever was left there, and the callback must not be among it.
    h->model.reset();
    h->main.pump();
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace shrinkwell
