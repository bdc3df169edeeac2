#pragma once
// What one Compare window shows and what the user may do in it: the resolved video, the compared
// range, the variant list, the layout and shown column of the stage, the chrome that hides while
// playing, and queueing the whole video with a variant's settings. The window's widgets only show
// it. Main thread only.
#include "appmodel/compare/ComparisonModel.h"
#include "appmodel/compare/ComparisonRequest.h"
#include "model/media/MediaItem.h"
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

class ComparisonSession {
public:
    enum class Phase {
        waiting, // the item is being resolved
        unavailable, // the source no longer resolves to an item
        setup,
        stage, // the model is ready
    };
    enum class Layout { flip, sideBySide };

    // How the whole video reaches the queue; `of` binds the application model.
    struct Queueing {
        std::function<bool(const MediaItem&)> canReencode;
        std::function<int(const MediaItem&, const EncodingProfile&)> enqueueAgain;
        std::function<void()> beep;
        static Queueing of(AppModel& model, std::function<void()> beep);
    };

    // One entry of the sample length picker.
    struct LengthChoice {
        std::string title;
        double seconds = 0;
    };

    static constexpr int maxVariants = 6;
    static constexpr std::chrono::seconds noticeTime{3};
    static constexpr std::chrono::milliseconds chromeDelay{2500};

    ComparisonSession(MainQueue& main, ComparisonRequest request, ComparisonModel& comparison, Queueing queueing);

    const ComparisonRequest& request() const { return request_; }
    ComparisonModel& comparison() { return comparison_; }
    const ComparisonModel& comparison() const { return comparison_; }

    // The answer of the item resolution: none leaves the window with nothing to compare.
    void open(std::optional<MediaItem> item);
    const std::optional<MediaItem>& item() const { return item_; }
    Phase phase() const;
    // "Compare", or "Compare — " and the file name.
    std::string windowTitle() const;

    // The compared range.
    double start() const { return start_; }
    double length() const { return length_; }
    Seconds duration() const { return item_ ? item_->duration : Seconds::zero(); }
    void setStart(double start);
    // Pulls the start back so the range never runs past the end.
    void setLength(double length);
    std::vector<LengthChoice> lengthChoices() const;
    // Whether the start slider shows: the clip is longer than the range.
    bool hasStartRange() const { return duration().count() > length_; }
    double latestStart() const;
    static std::string sampleRange(Seconds start, Seconds length, Seconds duration);

    // The variant list: the original and up to five samples.
    const std::vector<ComparisonVariant>& variants() const { return variants_; }
    void setVariant(std::size_t index, ComparisonVariant variant);
    void removeVariant(const std::string& id);
    void addVariant();
    bool canAddVariant() const { return int(variants_.size()) < maxVariants; }
    int samplesNeeded() const;
    int samplesToEncode() const;
    EncodingProfile profileOf(const ComparisonVariant& variant) const { return variant.profile(request_.profile); }
    // The source's short side after rotation and its frame rate, where known.
    std::optional<int> sourceShortSide() const;
    std::optional<double> sourceFrameRate() const;
    // The encoder a variant's sample and its queued video will most likely use.
    std::string plannedEncoder(const ComparisonVariant& variant) const;

    // Encodes what is missing and then shows the stage; Cancel and leaving the stage keep the samples.
    void encode(bool allowDownload);
    void cancel();
    void leaveStage();
    // Leaving the stage for one more variant.
    void addVariantFromStage();
    // Ends the comparison for good: the players close and the samples are deleted.
    void close();

    // Queueing the whole video with a variant's settings, and the notice that confirms it.
    bool canQueue() const;
    void enqueue(const EncodingProfile& profile, const std::string& title);
    const std::optional<std::string>& notice() const { return notice_; }
    void showNotice(std::string text);

    // The stage.
    Layout layout() const { return layout_; }
    void setLayout(Layout layout);
    static std::string title(Layout layout);
    // The column in front in the flip layout, clamped to the columns there are; none without any.
    std::optional<std::size_t> shownColumn() const;
    void show(std::size_t column);
    // A number key: the flip layout with that column in front.
    void showOnly(std::size_t column);
    void cycle(int by);
    static int gridColumns(std::size_t columns);
    // "Original", "Low", "Medium" or "High".
    static std::string qualityWord(const std::optional<EncodingProfile>& profile);
    // Whether the header and the controls show: always while paused.
    bool chromeShown() const { return chromeVisible_ || !comparison_.isPlaying(); }
    void pokeChrome();

    // Everything above but the playing position, which the comparison's own signal carries.
    Signal<> changed;

private:
    void onComparisonChanged();

    MainQueue& main_;
    ComparisonRequest request_;
    ComparisonModel& comparison_;
    Queueing queueing_;
    bool resolved_ = false;
    std::optional<MediaItem> item_;
    double start_ = 0, length_ = 10;
    std::vector<ComparisonVariant> variants_;
    std::optional<std::string> notice_;
    std::uint64_t noticeGeneration_ = 0;
    Layout layout_ = Layout::flip;
    std::size_t showing_ = 0;
    bool chromeVisible_ = true;
    std::uint64_t chromeGeneration_ = 0;
    ComparisonModel::State lastState_;
    bool wasPlaying_ = false;
    std::size_t lastSlots_ = 0;
    Connection watch_;
    MainQueueAnchor<ComparisonSession> anchor_{main_, *this};
};

} // namespace shrinkwell
