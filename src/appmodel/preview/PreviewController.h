#pragma once
// The object behind one preview: it owns the session, the video player, the large still and the
// photo variants, turns every new source of the session into its item and media, and answers
// what the quality rows and the photo stage show. Main thread only.
#include "appmodel/compare/ComparisonModel.h"
#include "appmodel/player/PlayerLoader.h"
#include "appmodel/preview/PreviewKeyRouter.h"
#include "appmodel/preview/PreviewZoomModel.h"
#include "appmodel/preview/ResultViewing.h"
#include "appmodel/preview/PhotoPreviewLoader.h"
#include "appmodel/preview/PhotoVariantsModel.h"
#include "appmodel/preview/PreviewSession.h"
#include "appmodel/preview/PreviewSizeText.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "tools/Toolchain.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

class AppModel;
class UserDefaults;
struct PreviewStageContent;

// What the photo stage shows.
struct PhotoFrame {
    enum class Waiting { none, compressing, loading, unavailable };
    std::optional<PhotoQuality> selected;
    std::optional<PhotoQuality> shown; // none: the original
    Waiting waiting = Waiting::none;
    std::string unavailable; // why, for `unavailable`
    bool isLive = false;
    bool operator==(const PhotoFrame&) const = default;
};

class PreviewController {
public:
    using Choice = PreviewSession::Choice;
    struct Services {
        PlayerLoader::Services player;
        PhotoPreviewLoader::Services photo;
        PhotoVariantsModel::Encoder encoder;
        PhotoVariantsModel::Decoder decoder;
        PreviewZoomModel::Services zoom;
        ComparisonModel::Services comparison;

        // The player core, the thumbnails of `provider` (which must outlive the controller), the
        // shared library and the tools `tools` finds.
        static Services standard(MainQueue& main, ThumbnailProvider& provider,
                                 std::function<std::optional<Toolchain>()> tools, const UserDefaults& defaults);
    };

    PreviewController(MainQueue& main, MediaSource source, Services services);
    ~PreviewController();
    PreviewController(const PreviewController&) = delete;
    PreviewController& operator=(const PreviewController&) = delete;

    PreviewSession& session() { return session_; }
    const PreviewSession& session() const { return session_; }
    PlayerLoader& loader() { return loader_; }
    PhotoPreviewLoader& photo() { return photo_; }
    PhotoVariantsModel& variants() { return variants_; }
    PreviewZoomModel& zoom() { return zoom_; }
    ComparisonModel& comparison() { return comparison_; }

    // Finds the finished job whose copy a stepped-to source names.
    using ResultLookup = std::function<std::optional<ResultViewing>(const MediaSource&)>;
    const std::optional<ResultViewing>& result() const { return result_; }
    void showResult(ResultViewing result, ResultLookup lookup);
    enum class ResultSide : bool { copy, original };
    void showResultSide(ResultSide which);
    // The source whose media are shown: the copy of a result (none when it is unavailable), else
    // the session's current source.
    std::optional<MediaSource> displayed() const;
    // The keys of this preview; `close` leaves it.
    PreviewKeyRouter keyRouter(std::function<void()> close);
    // Whether the shown picture may enter `mode` now: the keys and the View menu refuse it otherwise.
    bool allows(PreviewZoomModel::Mode mode) const;

    // Ties the preview to the model and to the list that opened it.
    void configure(AppModel* model, std::function<void(const MediaSource&)> navigate);
    // Another item in the same preview; hosts follow with load().
    void show(const MediaSource& source, std::optional<MediaItem> item);
    void load();
    // The host closes the preview: every piece of work stops and the variants' folder goes.
    void close();
    bool isClosed() const { return isClosed_; }

    bool isImage() const;
    // Whether Delete may move what is shown to Recently Deleted: the original of a library item
    // (no quality version, no loupe, no finished job's copy) of a list that deletes, in a section
    // that deletes from the library (`sectionDeletes`).
    bool canDeleteShown(bool sectionDeletes) const;
    // "3 of 12" in the list that opened the preview; empty outside it.
    std::string place() const;

    bool variantsAreCurrent() const;
    std::int64_t originalBytes(const MediaItem& item) const;
    // Why the item gets no quality choices (a photo kept as it is, a file that cannot be read, a copy
    // or an original processed earlier): the list shows the sentence instead of sizes. None otherwise.
    std::optional<std::string> notCompressedReason(const MediaItem& item) const;
    std::optional<PreviewSizeText> sizes(const Choice& choice, const MediaItem& item) const;
    bool isShown(const Choice& choice) const;
    bool isChosen(const Choice& choice) const;
    std::string help(const Choice& choice, int number) const;
    std::string qualityInfo(const MediaItem& item) const;
    PhotoFrame photoFrame() const;
    PhotoPreviewLoader::Picture shownImage() const;
    std::optional<std::filesystem::path> liveVideo() const;
    // What the stage shows now; `playingLive`: the stage plays a Live Photo's video.
    PreviewStageContent stageContent(bool playingLive) const;

    // Why actual size, or the loupe, is not offered for the item; none when it is.
    std::optional<std::string> zoomDisabledReason(const MediaItem& item) const;
    std::optional<std::string> loupeDisabledReason(const MediaItem& item) const;
    // Asks the zoom model for the pictures or frames its mode needs.
    void prepareZoom();
    std::string shownPhotoKey() const;
    std::vector<LoupeSlot> photoSlots(const MediaItem& item) const;
    std::vector<LoupeSlot> videoSlots(const MediaItem& item) const;
    // The pixel size the zoom geometry is based on.
    ZoomSize photoReference(const MediaItem& item, const PhotoPreviewLoader::Picture& fallback) const;
    ZoomSize videoReference(const std::vector<LoupeSlot>& slots, const MediaItem& item) const;
    // A listed size, turned when the shown picture is its quarter turn; the shown size when they differ.
    static ZoomSize reference(ZoomSize listed, std::optional<ZoomSize> shown);
    // The slot of `slots` whose key cap shows `number`.
    static std::optional<int> slotWithKey(const std::vector<LoupeSlot>& slots, int number);

    // The refusal sound; the host installs it.
    std::function<void()> beep;
    Signal<> resultChanged;

private:
    void resolve();
    void resolved(const MediaSource& asked, const MediaSource& shown, std::optional<MediaItem> item);
    void syncResult();
    void setResult(std::optional<ResultViewing> result);
    void prepareVideoZoom(const MediaItem& item);
    std::string frameKey(const std::string& version) const;
    PhotoVariantsModel::State currentVariantsState() const;

    MainQueue& main_;
    PreviewSession session_;
    PlayerLoader loader_;
    PhotoPreviewLoader photo_;
    PhotoVariantsModel variants_;
    PreviewZoomModel zoom_;
    ComparisonModel comparison_;
    std::optional<ResultViewing> result_;
    ResultLookup resultLookup_;
    std::optional<double> resumeTime_;
    std::optional<double> comparisonTime_;
    std::optional<EncodingProfile> comparisonProfile_;
    PreviewZoomModel::Mode lastMode_ = PreviewZoomModel::Mode::fit;
    std::size_t variantCount_ = 0;
    bool isClosed_ = false;
    std::uint64_t resolution_ = 0; // a newer resolution owns the preview
    bool variantsWereReady_ = false;
    std::vector<Connection> subscriptions_;
    MainQueueAnchor<PreviewController> anchor_{main_, *this};
};

} // namespace shrinkwell
