#pragma once
// What one preview shows and what the user may do with it: the source on screen and its item, the
// photo version on the stage, the photo quality Add to Queue uses, the rows of the quality list,
// stepping through the list that opened the preview, queueing, and a short notice. Main thread only.
#include "appmodel/preview/PreviewNavigator.h"
#include "model/media/MediaItem.h"
#include "model/media/MediaKind.h"
#include "model/media/MediaSource.h"
#include "model/media/StatusLabelKind.h"
#include "model/settings/EncodingOptions.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

class AppModel;
struct EnqueueOutcome;

class PreviewSession {
public:
    // One row of the quality list.
    struct Choice {
        enum class Case { photoOriginal, photo, video };
        Case value = Case::photoOriginal;
        PhotoQuality photoQuality = PhotoQuality::balanced; // only for `photo`
        QualityLevel videoQuality = QualityLevel::standard; // only for `video`

        static Choice original() { return {}; }
        static Choice photo(PhotoQuality q) { return {Case::photo, q, QualityLevel::standard}; }
        static Choice video(QualityLevel q) { return {Case::video, PhotoQuality::balanced, q}; }
        bool operator==(const Choice& other) const {
            if (value != other.value) return false;
            if (value == Case::photo) return photoQuality == other.photoQuality;
            if (value == Case::video) return videoQuality == other.videoQuality;
            return true;
        }
    };

    static constexpr std::chrono::seconds noticeTime{3};

    PreviewSession(MainQueue& main, MediaSource source);

    // Ties the session to the model; the first call takes the settings' photo quality and the list
    // that opened the preview, later calls keep both.
    void configure(AppModel* model, std::function<void(const MediaSource&)> navigate);
    AppModel* model() const { return model_; }
    // This preview's own hold on the list that opened it: a list opened later elsewhere does not
    // take it over. Released with the session.
    PreviewNavigator& navigator() { return navigator_; }
    const PreviewNavigator& navigator() const { return navigator_; }

    const MediaSource& current() const { return current_; }
    const std::optional<MediaItem>& item() const { return item_; }
    void setItem(std::optional<MediaItem> item);
    const std::optional<PhotoQuality>& shownQuality() const { return shownQuality_; }
    PhotoQuality photoQuality() const { return photoQuality_; }
    const std::optional<std::string>& notice() const { return notice_; }

    std::vector<Choice> choices() const;
    void choose(const Choice& choice);
    QualityLevel videoQuality() const;
    std::optional<std::string> queueChoiceTitle() const;
    StatusLabelKind status() const;
    bool canQueue() const;
    void addToQueue();
    void step(int delta);
    // Another source shown by the controller; the same source changes nothing.
    void reopen(const MediaSource& source, std::optional<MediaItem> item);

    // While a finished job's copy is shown, stepping starts from the source this returns.
    std::function<std::optional<MediaSource>()> stepAnchor;
    // The refusal sound; the host installs it.
    std::function<void()> beep;

    Signal<> currentChanged;
    Signal<> itemChanged;
    Signal<> shownQualityChanged;
    Signal<> photoQualityChanged;
    Signal<> noticeChanged;

    static std::string title(PhotoQuality quality);
    static std::string title(QualityLevel quality);

private:
    void show(std::string text);
    void tell(const MediaItem& item, PhotoQuality quality, const EnqueueOutcome& outcome);

    MainQueue& main_;
    MediaSource current_;
    std::optional<MediaItem> item_;
    std::optional<PhotoQuality> shownQuality_;
    std::optional<std::string> notice_;
    AppModel* model_ = nullptr;
    std::function<void(const MediaSource&)> navigate_;
    PhotoQuality photoQuality_ = PhotoQuality::balanced;
    PreviewNavigator navigator_;
    std::uint64_t noticeGeneration_ = 0; // a newer notice outlives the timer of an older one
    MainQueueAnchor<PreviewSession> anchor_{main_, *this};
};

} // namespace shrinkwell
