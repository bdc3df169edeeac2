/*
 * Keeps the state of one preview and announces changes through signals, while the model's
 * enqueuer, queue and rows do the actual work. Stepping asks the navigator for the next source,
 * swaps item and source, then tells the host and the list. Queueing checks canQueue(), hands the
 * item over and reports the outcome as a notice that clears itself. Work that finishes later comes
 * back through the anchor, which passes the session in as `self`.
 */
#include "appmodel/preview/PreviewSession.h"

#include "appmodel/AppModel.h"
#include "archive/OutputName.h"

#include <filesystem>

namespace shrinkwell {

namespace {

bool isVideoItem(const MediaItem& item) { return item.kind == MediaKind::video; }

std::string fileNameOf(const MediaItem& item) {
    if (!item.filename.empty()) return item.filename;
    if (item.source.kind == MediaSource::Kind::file) return std::filesystem::path(item.source.value).filename().string();
    return {};
}

} // namespace

PreviewSession::PreviewSession(MainQueue& main, MediaSource source) : main_(main), current_(std::move(source)) {}

void PreviewSession::configure(AppModel* model, std::function<void(const MediaSource&)> navigate) {
    // Read from the settings just while no model is set, so configuring again does not overwrite a
    // quality picked in this preview.
    if (!model_ && model) {
        photoQuality_ = model->settings().photoQuality();
        photoQualityChanged();
    }
    model_ = model;
    navigate_ = std::move(navigate);
    // The list that opens a preview attaches itself just before; a copy keeps this preview on it.
    if (model_) navigator_ = model_->previewNavigator();
}

void PreviewSession::setItem(std::optional<MediaItem> item) {
    item_ = std::move(item);
    itemChanged();
}

std::vector<PreviewSession::Choice> PreviewSession::choices() const {
    if (!item_) return {};
    if (isVideoItem(*item_))
        return {Choice::video(QualityLevel::low), Choice::video(QualityLevel::standard), Choice::video(QualityLevel::high)};
    return {Choice::original(), Choice::photo(PhotoQuality::high), Choice::photo(PhotoQuality::balanced),
            Choice::photo(PhotoQuality::smaller)};
}

// A photo row sets both the version on the stage and the quality for the queue. The original
// resets the stage alone: after Smaller and then Original, Add to Queue still uses Smaller. A
// video quality is not stored here but handed to the enqueuer, where videoQuality() reads it back.
void PreviewSession::choose(const Choice& choice) {
    switch (choice.value) {
    case Choice::Case::photo:
        shownQuality_ = choice.photoQuality;
        shownQualityChanged();
        photoQuality_ = choice.photoQuality;
        photoQualityChanged();
        break;
    case Choice::Case::photoOriginal:
        shownQuality_.reset();
        shownQualityChanged();
        break;
    case Choice::Case::video:
        if (item_ && model_) model_->enqueuer().selectVideoQuality(choice.videoQuality, {*item_});
        break;
    }
}

QualityLevel PreviewSession::videoQuality() const {
    return model_ ? model_->enqueuer().videoQuality(current_) : QualityLevel::standard;
}

std::string PreviewSession::title(PhotoQuality quality) {
    switch (quality) {
    case PhotoQuality::high: return "High";
    case PhotoQuality::balanced: return "Balanced";
    case PhotoQuality::smaller: return "Smaller";
    }
    return "Balanced";
}

std::string PreviewSession::title(QualityLevel quality) {
    switch (quality) {
    case QualityLevel::low: return "Low";
    case QualityLevel::high: return "High";
    case QualityLevel::automatic:
    case QualityLevel::standard: return "Medium";
    }
    return "Medium";
}

std::optional<std::string> PreviewSession::queueChoiceTitle() const {
    if (!item_) return std::nullopt;
    return isVideoItem(*item_) ? title(videoQuality()) : title(photoQuality_);
}

// The file name is checked before the row, so an item named like a compressed copy reads as
// processed earlier whatever its row says. A row still estimating counts as having no status,
// which keeps the item open for queueing in canQueue().
StatusLabelKind PreviewSession::status() const {
    if (!model_ || !item_) return StatusLabelKind::none();
    if (OutputName::isCompressed(fileNameOf(*item_))) return StatusLabelKind::processedEarlier();
    const MediaRowPtr row = model_->rowContext().row(*item_);
    if (!row || row->status.value == StatusLabelKind::Case::estimating) return StatusLabelKind::none();
    return row->status;
}

bool PreviewSession::canQueue() const {
    if (!model_ || !item_) return false;
    // Right after a step the item still belongs to the source before it.
    if (item_->source != current_) return false;
    const StatusLabelKind shown = status();
    using Case = StatusLabelKind::Case;
    if (!isVideoItem(*item_)) return shown.value == Case::none && !model_->photoList().compressiblePhotos({*item_}).empty();
    // A video that is done or was processed earlier may be queued again, if canReencodeVideo()
    // agrees below; a photo needs to have no status at all.
    if (shown.value != Case::none && shown.value != Case::done && shown.value != Case::processedEarlier) return false;
    return item_->sizeBytes >= 1 && model_->enqueuer().addToQueueAction({*item_}, SelectionList::videos).count >= 1 &&
           model_->enqueuer().canReencodeVideo(*item_);
}

void PreviewSession::addToQueue() {
    if (!model_ || !item_ || !canQueue()) return;
    // A copy, because the user may step on before the answer comes: the notice must still be about
    // this item.
    const MediaItem item = *item_;
    if (!isVideoItem(item)) {
        // The photo run check may take a while or ask the user first: say what happened once it answered.
        const PhotoQuality quality = photoQuality_;
        auto weak = anchor_.weak();
        model_->enqueuer().enqueue({item}, std::nullopt, quality, [weak, item, quality](const EnqueueOutcome& outcome) {
            weak.later([item, quality, outcome](PreviewSession& self) { self.tell(item, quality, outcome); });
        });
        return;
    }
    // Has to be read before enqueueing, which can itself put the video among the waiting ones.
    const bool waited = model_->queue().waits(item.source);
    const int count = model_->enqueuer().enqueueSelection({item}, model_->enqueuer().videoProfile(item));
    // Behind a request still on its way in, the video joins the list in a later turn.
    if (count < 1 && (waited || !model_->queue().isArriving(item.source))) {
        if (beep) beep();
        show("Already in the queue");
        return;
    }
    show("Added to Queue · " + title(videoQuality()));
}

// The first matching outcome decides the text, so a queued photo is reported as added even if
// other fields are set. When nothing was queued, awaited or unread, the row tells a photo already
// queued or encoding from one that is kept as is.
void PreviewSession::tell(const MediaItem& item, PhotoQuality quality, const EnqueueOutcome& outcome) {
    if (outcome.queued > 0) {
        show("Added to Queue · " + title(quality));
    } else if (outcome.awaitsConfirmation) {
        show("Waiting for your confirmation to add it to the queue");
    } else if (outcome.unread > 0) {
        show(outcome.unreadSentence());
    } else {
        if (beep) beep();
        const bool waiting = model_ && [&] {
            const MediaRowPtr row = model_->rowContext().row(item);
            return row && (row->status.value == StatusLabelKind::Case::queued ||
                           row->status.value == StatusLabelKind::Case::encoding);
        }();
        show(waiting ? "Already in the queue" : "Kept as is");
    }
}

// When nothing lies in that direction, it returns before any state changes. Otherwise the item
// changes before the source, so during itemChanged the new item does not match current() yet and
// canQueue() answers false. The host's navigate callback runs once both are in place. The shown
// quality carries over to the next item.
void PreviewSession::step(int delta) {
    std::optional<MediaSource> anchor = stepAnchor ? stepAnchor() : std::nullopt;
    if (!anchor) anchor = current_;
    if (!model_) return;
    const auto next = navigator_.neighbour(anchor->itemKey(), delta);
    if (!next) return;
    const std::string key = next->source.itemKey();
    navigator_.setLastPosition(next->position);
    item_ = navigator_.listItem(key);
    itemChanged();
    current_ = next->source;
    currentChanged();
    if (navigate_) navigate_(current_);
    navigator_.show(key);
}

// Swaps item and source in the same order as step(), but neither calls the navigate callback nor
// moves the list's selection.
void PreviewSession::reopen(const MediaSource& source, std::optional<MediaItem> item) {
    if (source == current_) return;
    item_ = std::move(item);
    itemChanged();
    current_ = source;
    currentChanged();
}

void PreviewSession::show(std::string text) {
    notice_ = std::move(text);
    noticeChanged();
    // Each timer clears just the notice it was started for. With one notice at 0 s and another at
    // 2 s, the timer at 3 s finds a newer generation and does nothing; the second notice goes at 5
    // s.
    const std::uint64_t generation = ++noticeGeneration_;
    anchor_.laterAfter(noticeTime, [generation](PreviewSession& self) {
        if (self.noticeGeneration_ != generation) return;
        self.notice_.reset();
        self.noticeChanged();
    });
}

} // namespace shrinkwell
