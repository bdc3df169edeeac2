/*
 * Holds the choices made in one compare window and turns them into calls on a ComparisonModel.
 * Until open() delivers an item there is nothing to encode or queue; afterwards the range and the
 * variant list are edited here and reach the model when encode() passes them on. News travels back
 * through the model's signal into onComparisonChanged(), which filters it before raising this
 * class's own signal. The notice and the chrome both hide by delayed calls, and a counter for each
 * tells an outdated call from the current one.
 */
#include "appmodel/compare/ComparisonSession.h"

#include "appmodel/AppModel.h"
#include "appmodel/inspector/VideoEncoderPlan.h"
#include "model/media/Format.h"
#include "runtime/Uuid.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

using Kind = ComparisonModel::State::Kind;

// The callbacks keep a reference to the model, so it must outlive every session that holds them.
ComparisonSession::Queueing ComparisonSession::Queueing::of(AppModel& model, std::function<void()> beep) {
    return {
        .canReencode = [&model](const MediaItem& item) { return model.enqueuer().canReencodeVideo(item); },
        .enqueueAgain = [&model](const MediaItem& item,
                                 const EncodingProfile& profile) { return model.enqueuer().enqueueVideoAgain(item, profile); },
        .beep = std::move(beep),
    };
}

ComparisonSession::ComparisonSession(MainQueue& main, ComparisonRequest request, ComparisonModel& comparison,
                                     Queueing queueing)
    : main_(main), request_(std::move(request)), comparison_(comparison), queueing_(std::move(queueing)) {
    // Never shown: the list is replaced as soon as the item resolves.
    OutputFormat placeholder{.resolution = OutputResolution::p1080};
    variants_ = {{makeUuid(), true, placeholder, QualityLevel::standard},
                 {makeUuid(), true, placeholder, QualityLevel::standard}};
    watch_ = comparison_.changed.connect([this] { onComparisonChanged(); });
}

void ComparisonSession::open(std::optional<MediaItem> item) {
    resolved_ = true;
    item_ = std::move(item);
    if (item_) {
        // Centres a range of at most ten seconds: a 60 s clip gets length 10 and start 25, a 4 s
        // clip length 4 and start 0. With an unknown duration of 0 the length is 10 and the outer
        // max lifts the start from -5 to 0.
        double d = item_->duration.count();
        length_ = std::min(10.0, d > 0 ? d : 10.0);
        start_ = std::max(0.0, d / 2 - length_ / 2);
        variants_ = ComparisonVariant::initialVariants(request_.profile);
    }
    changed();
}

// A missing item means two things, so resolved_ is tested first: before open() it is still
// awaited, afterwards it is unavailable. A model that is idle, working, failed or waiting for a
// download permission stays in setup.
ComparisonSession::Phase ComparisonSession::phase() const {
    if (!resolved_) return Phase::waiting;
    if (!item_) return Phase::unavailable;
    return comparison_.state().kind == Kind::ready ? Phase::stage : Phase::setup;
}

std::string ComparisonSession::windowTitle() const {
    return item_ ? "Compare — " + item_->filename : "Compare";
}

void ComparisonSession::setStart(double start) {
    start_ = std::clamp(start, 0.0, latestStart());
    changed();
}

// The new length must be stored first because latestStart() reads it. In a 60 s clip with start
// 50, going from 10 to 20 seconds lowers the latest start to 40, and the start follows.
void ComparisonSession::setLength(double length) {
    length_ = length;
    start_ = std::min(start_, latestStart());
    changed();
}

double ComparisonSession::latestStart() const {
    // The floor of 0 keeps the bounds of the clamp in setStart() in order when the clip is shorter
    // than the range or its duration is unknown.
    return std::max(duration().count() - length_, 0.0);
}

std::vector<ComparisonSession::LengthChoice> ComparisonSession::lengthChoices() const {
    double d = duration().count();
    std::vector<LengthChoice> choices;
    // The comparison is strict so that a clip of exactly 10 s offers 5 seconds and the entire
    // clip, not two entries of equal length. A 12 s clip gets 5, 10 and the entire clip; an
    // unknown duration gets the three fixed lengths.
    for (int seconds : {5, 10, 20})
        if (d <= 0 || d > seconds) choices.push_back({std::to_string(seconds) + " seconds", double(seconds)});
    if (d > 0 && d <= 20) choices.push_back({"Entire clip", d});
    return choices;
}

std::string ComparisonSession::sampleRange(Seconds start, Seconds length, Seconds duration) {
    std::string from = start > Seconds::zero() ? Format::duration(start) : "0:00";
    return "Sample " + from + "–" + Format::duration(std::min(start + length, duration)) + " of " +
           Format::duration(duration);
}

void ComparisonSession::setVariant(std::size_t index, ComparisonVariant variant) {
    if (index >= variants_.size() || variants_[index] == variant) return;
    variants_[index] = std::move(variant);
    changed();
}

void ComparisonSession::removeVariant(const std::string& id) {
    std::erase_if(variants_, [&](const ComparisonVariant& v) { return v.id == id; });
    changed();
}

void ComparisonSession::addVariant() {
    if (!canAddVariant()) return;
    // Searches from the back, so the new entry starts from the settings of the last sample in the
    // list. The copy needs an id of its own, since removeVariant() erases every entry with a
    // matching id.
    auto last = std::find_if(variants_.rbegin(), variants_.rend(), [](const ComparisonVariant& v) { return !v.isOriginal; });
    if (last != variants_.rend()) {
        auto copy = *last;
        copy.id = makeUuid();
        variants_.push_back(std::move(copy));
    } else {
        const auto& profile = request_.profile;
        variants_.push_back({makeUuid(), false, profile.output, profile.measuredQuality().value_or(profile.qualityLevel)});
    }
    changed();
}

int ComparisonSession::samplesNeeded() const {
    return int(std::count_if(variants_.begin(), variants_.end(), [](const ComparisonVariant& v) { return !v.isOriginal; }));
}

// Samples are looked up by profile, start and length, so moving the range can raise the count
// again. Without an item no lookup is possible and every sample counts. Variants with equal
// profiles are counted separately.
int ComparisonSession::samplesToEncode() const {
    if (!item_) return samplesNeeded();
    int count = 0;
    for (const auto& variant : variants_)
        if (!variant.isOriginal && !comparison_.hasSample(*item_, profileOf(variant), start_, length_)) ++count;
    return count;
}

std::optional<int> ComparisonSession::sourceShortSide() const {
    if (!item_) return std::nullopt;
    std::int64_t width = item_->width, height = item_->height;
    // Probed display dimensions take precedence over the item's own; a clip shown at 1080 by 1920
    // yields 1080.
    if (item_->probe && item_->probe->width >= 1) {
        auto shown = item_->probe->displaySize();
        width = shown.width;
        height = shown.height;
    }
    if (width < 1) return std::nullopt;
    return int(std::min(width, height));
}

std::optional<double> ComparisonSession::sourceFrameRate() const {
    if (item_ && item_->probe && item_->probe->frameRate > 0) return item_->probe->frameRate;
    return std::nullopt;
}

std::string ComparisonSession::plannedEncoder(const ComparisonVariant& variant) const {
    auto profile = profileOf(variant);
    if (profile.encoder == Encoder::libx265 || !item_) return "x265";
    return VideoEncoderPlan::summary({*item_}, profile).title;
}

void ComparisonSession::encode(bool allowDownload) {
    if (!item_ || samplesNeeded() == 0) return;
    comparison_.prepare(*item_, request_.profile, variants_, start_, length_, allowDownload);
}

void ComparisonSession::cancel() {
    // The run deletes what it wrote; samples finished earlier stay for the next attempt.
    comparison_.reset();
}

void ComparisonSession::leaveStage() {
    comparison_.reset();
}

// The stage is left even when the list is full and addVariant() then does nothing.
void ComparisonSession::addVariantFromStage() {
    leaveStage();
    addVariant();
}

void ComparisonSession::close() {
    comparison_.stop();
}

bool ComparisonSession::canQueue() const {
    return item_ && queueing_.canReencode && queueing_.canReencode(*item_);
}

void ComparisonSession::enqueue(const EncodingProfile& profile, const std::string& title) {
    if (!canQueue()) return;
    // The result is the number of queue entries added; without a callback it is 0 and takes the
    // refusal path below.
    int added = queueing_.enqueueAgain ? queueing_.enqueueAgain(*item_, profile) : 0;
    if (added >= 1) {
        showNotice("Added to Queue: " + title);
        return;
    }
    if (queueing_.beep) queueing_.beep();
    // Asked again: the queue may just have learnt from the journal that this is an imported copy.
    showNotice(canQueue() ? "Already in the queue" : "Choose the original to encode another version");
}

void ComparisonSession::showNotice(std::string text) {
    notice_ = std::move(text);
    changed();
    // Each notice outdates the timer of the one before. With notices at 0 s and 2 s, the call at 3
    // s finds a newer number and leaves the text alone; the call at 5 s clears it.
    const std::uint64_t generation = ++noticeGeneration_;
    anchor_.laterAfter(noticeTime, [generation](ComparisonSession& self) {
        if (self.noticeGeneration_ != generation) return;
        self.notice_.reset();
        self.changed();
    });
}

void ComparisonSession::setLayout(Layout layout) {
    // Choosing the current layout again must not restart playback.
    if (layout_ == layout) return;
    layout_ = layout;
    comparison_.restartIfPlaying();
    changed();
}

std::string ComparisonSession::title(Layout layout) {
    return layout == Layout::flip ? "Flip" : "Side by Side";
}

// showing_ may point past the end, as show() stores it unchecked and the columns can change later,
// so it is clamped on reading.
std::optional<std::size_t> ComparisonSession::shownColumn() const {
    auto count = comparison_.columns().size();
    if (count == 0) return std::nullopt;
    return std::min(showing_, count - 1);
}

void ComparisonSession::show(std::size_t column) {
    showing_ = column;
    changed();
}

void ComparisonSession::showOnly(std::size_t column) {
    // Checked before the layout changes, so a key without a column has no effect at all.
    if (column >= comparison_.columns().size()) return;
    setLayout(Layout::flip);
    show(column);
}

void ComparisonSession::cycle(int by) {
    int count = int(comparison_.columns().size());
    if (count == 0) return;
    int shown = int(std::min<std::size_t>(showing_, count - 1));
    // The remainder of a negative number is negative in C++, hence the added count: with three
    // columns, stepping by -1 from 0 gives -1, then 2.
    show(std::size_t(((shown + by) % count + count) % count));
}

int ComparisonSession::gridColumns(std::size_t columns) {
    if (columns <= 1) return 1;
    if (columns <= 3) return int(columns);
    // Four columns form two rows of two; five or six form two rows of up to three.
    return columns == 4 ? 2 : 3;
}

std::string ComparisonSession::qualityWord(const std::optional<EncodingProfile>& profile) {
    if (!profile) return "Original";
    switch (profile->qualityLevel) {
    case QualityLevel::low:
        return "Low";
    case QualityLevel::high:
        return "High";
    case QualityLevel::automatic:
    case QualityLevel::standard:
        break;
    }
    return "Medium";
}

void ComparisonSession::pokeChrome() {
    bool was = chromeVisible_;
    chromeVisible_ = true;
    // Raised even while paused, which cancels a hide still pending from playback. While playing,
    // every poke restarts the delay: pokes at 0 s and 2 s hide the chrome at 4.5 s.
    const std::uint64_t generation = ++chromeGeneration_;
    if (!was) changed();
    if (!comparison_.isPlaying()) return;
    anchor_.laterAfter(chromeDelay, [generation](ComparisonSession& self) {
        if (self.chromeGeneration_ != generation) return;
        self.chromeVisible_ = false;
        self.changed();
    });
}

void ComparisonSession::onComparisonChanged() {
    const auto& state = comparison_.state();
    bool playing = comparison_.isPlaying();
    auto slots = comparison_.columns().size();
    // The model also signals position, mute and loop changes; those end here, so the window is not
    // refreshed for every playback tick.
    if (state == lastState_ && playing == wasPlaying_ && slots == lastSlots_) return;
    bool playingChanged = playing != wasPlaying_;
    // Stored before anything is signalled, so that a nested call with the same values returns at
    // the check above.
    lastState_ = state;
    wasPlaying_ = playing;
    lastSlots_ = slots;
    // Starting playback schedules the hiding of the chrome; pausing brings it back and outdates
    // that timer.
    if (playingChanged) pokeChrome();
    changed();
}

} // namespace shrinkwell
