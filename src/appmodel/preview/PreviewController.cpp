/*
 * Joins the parts of the preview: the session knows which item and quality are looked at, the
 * loaders bring the player or the picture, and the variants, zoom and comparison models supply the
 * versions to compare. A change of the current source leads to resolve(), which finds the item,
 * and then to resolved(), which starts the right loader. The stage, the captions and the slots are
 * not stored but computed from these parts on request. Closing or stepping on raises a resolution
 * number, so that a late answer is ignored.
 */
#include "appmodel/preview/PreviewController.h"

#include "appmodel/AppModel.h"
#include "appmodel/preview/PhotoVariantsEncoder.h"
#include "appmodel/preview/PreviewStageContent.h"
#include "library/PhotoLibraryService.h"
#include "model/media/Format.h"
#include "model/photos/PhotoFormat.h"

#include <cmath>
#include <cstdio>

namespace shrinkwell {

namespace {

bool isVideo(const MediaItem& item) { return item.kind == MediaKind::video; }
bool isLivePhoto(const MediaItem& item) { return item.photo && item.photo->isLive(); }

} // namespace

PreviewController::Services PreviewController::Services::standard(MainQueue& main, ThumbnailProvider& provider,
                                                                  std::function<std::optional<Toolchain>()> tools,
                                                                  const UserDefaults& defaults) {
    Services services;
    services.player = PlayerLoader::Services::live(main);
    // The loader is given the local files of the shared library, the same library the variants are
    // encoded from.
    services.photo = PhotoPreviewLoader::Services::standard(
        provider, ThumbnailMaker::localFilesOf(PhotoLibraryService::sharedLibrary()));
    services.encoder = PhotoVariantsEncoder::photos(std::move(tools));
    services.decoder = [](const std::filesystem::path& file, std::stop_token stop) {
        return PhotoPreviewLoader::fileImage(file.string(), stop);
    };
    services.zoom = PreviewZoomModel::Services::standard();
    services.comparison = ComparisonModel::Services::live(main, defaults);
    return services;
}

PreviewController::PreviewController(MainQueue& main, MediaSource source, Services services)
    : main_(main),
      session_(main, std::move(source)),
      loader_(main, std::move(services.player)),
      photo_(main, std::move(services.photo)),
      variants_(main, std::move(services.encoder), std::move(services.decoder)),
      zoom_(main, std::move(services.zoom)),
      comparison_(main, std::move(services.comparison)) {
    // A closed preview stays silent: show() and showResult() clear the flag before they move the
    // session.
    subscriptions_.push_back(session_.currentChanged.connect([this] {
        if (!isClosed_) resolve();
    }));
    // The picture of the quality just picked is asked for at once; prepareZoom() then fetches its
    // full picture if the stage is zoomed.
    subscriptions_.push_back(session_.shownQualityChanged.connect([this] {
        if (auto q = session_.shownQuality()) variants_.loadImage(*q);
        prepareZoom();
    }));
    subscriptions_.push_back(variants_.changed.connect([this] {
        const bool ready = variants_.state() == PhotoVariantsModel::State::ready();
        // The signal also fires for every decoded picture, so only the step from not ready to
        // ready asks for all of them, the one on show first.
        if (ready && !variantsWereReady_) variants_.loadImages(session_.shownQuality());
        variantsWereReady_ = ready;
        // New variants or the exported original: their full pictures can be asked for now.
        if (variants_.variants().size() != variantCount_ || variants_.originalFile()) {
            variantCount_ = variants_.variants().size();
            prepareZoom();
        }
    }));
    // The mode is remembered before prepareZoom() runs, so a signal raised by the frames it asks
    // for finds the mode unchanged and ends here.
    subscriptions_.push_back(zoom_.changed.connect([this] {
        if (zoom_.mode() == lastMode_) return;
        lastMode_ = zoom_.mode();
        prepareZoom();
    }));
    // The last state is kept inside the handler, so signals that leave the state alone do not ask
    // for the frames again.
    subscriptions_.push_back(comparison_.changed.connect([this, state = ComparisonModel::State()]() mutable {
        if (comparison_.state() == state) return;
        state = comparison_.state();
        prepareZoom();
    }));
}

PreviewController::~PreviewController() {
    // Late answers and signals are cut off before anything is stopped. discard() emits a change,
    // and its handler must not run in a controller that is being destroyed.
    anchor_.release();
    subscriptions_.clear();
    // The variants' folder and the samples are the preview's own: they go with the preview.
    variants_.discard();
    comparison_.stop();
}

void PreviewController::configure(AppModel* model, std::function<void(const MediaSource&)> navigate) {
    session_.configure(model, std::move(navigate));
}

// Opens a library item, not a compressed copy, so the result and its step anchor are cleared
// before the session moves.
void PreviewController::show(const MediaSource& source, std::optional<MediaItem> item) {
    isClosed_ = false;
    setResult(std::nullopt);
    session_.stepAnchor = nullptr;
    session_.reopen(source, std::move(item));
}

void PreviewController::load() {
    if (!isClosed_) resolve();
}

// Raising the number makes an item lookup still under way come to nothing. The session keeps its
// place, but load() does nothing until the preview is shown again.
void PreviewController::close() {
    isClosed_ = true;
    ++resolution_;
    loader_.cancel();
    variants_.discard();
    comparison_.stop();
    zoom_.forgetImages();
}

void PreviewController::setResult(std::optional<ResultViewing> result) {
    if (result == result_) return;
    result_ = std::move(result);
    resultChanged();
}

// Opens the preview on a finished copy. The lookup is kept so that syncResult() can find the
// result that belongs to another source when the user steps on.
void PreviewController::showResult(ResultViewing result, ResultLookup lookup) {
    isClosed_ = false;
    resultLookup_ = std::move(lookup);
    // While the original is on show the session's current source is the original, yet stepping
    // should go on from the copy's place in the list. The result is read at the time of the step,
    // so the anchor follows later changes.
    session_.stepAnchor = [this]() -> std::optional<MediaSource> {
        return result_ ? std::optional(result_->resultSource) : std::nullopt;
    };
    const bool same = session_.current() == result.resultSource;
    // Copied out because the result is moved into the member on the next line and the source is
    // still needed after that.
    const MediaSource source = result.resultSource;
    setResult(std::move(result));
    resumeTime_.reset();
    if (same) load();
    else session_.reopen(source, std::nullopt);
}

// Switches between the copy and its original. Without a known original it beeps and stays, and a
// side already on show is left alone.
void PreviewController::showResultSide(ResultSide which) {
    if (!result_) return;
    const bool original = which == ResultSide::original;
    if (original && !result_->originalSource) {
        if (beep) beep();
        return;
    }
    if (result_->showsOriginal == original) return;
    // Taken before the session moves, while the old player still exists. Switching at 12.5 seconds
    // lets the other side start at 12.5; resolved() uses the time once and then forgets it.
    resumeTime_ = loader_.player() ? std::optional(std::max(0.0, loader_.player()->currentTime())) : std::nullopt;
    ResultViewing changed = *result_;
    changed.showsOriginal = original;
    const MediaSource side = original ? *changed.originalSource : changed.resultSource;
    // The result must already name the new side when the session reopens, or syncResult() would
    // take the original for a source that does not belong to this result.
    setResult(std::move(changed));
    session_.reopen(side, std::nullopt);
}

// Translates the session's source into what is really loaded. A result stands in the list under
// its own source, while its copy is a file or a library item found elsewhere. The original side,
// or a preview without a result, loads the current source itself. None means there is no copy to
// load, and resolve() then clears the stage.
std::optional<MediaSource> PreviewController::displayed() const {
    const MediaSource& current = session_.current();
    if (!result_ || current != result_->resultSource) return current;
    if (const auto* file = std::get_if<JobResultCopy::File>(&result_->copy.value)) return MediaSource::file(file->path);
    if (const auto* photos = std::get_if<JobResultCopy::Photos>(&result_->copy.value))
        return MediaSource::photos(photos->identifier);
    return std::nullopt;
}

// Keeps the result in step with the session. It is kept while the session is at the copy, or at
// the original with that side chosen. Elsewhere the lookup may supply the result for the new
// source; if it has none, the preview becomes an ordinary one and its step anchor goes.
void PreviewController::syncResult() {
    if (!result_) return;
    const MediaSource& current = session_.current();
    if (current == result_->resultSource || (result_->showsOriginal && result_->originalSource == current)) return;
    if (resultLookup_)
        if (auto found = resultLookup_(current)) {
            setResult(std::move(found));
            return;
        }
    setResult(std::nullopt);
    session_.stepAnchor = nullptr;
}

// Deletion is offered only when what is seen is what would go: a library item, resolved for the
// current source, with its original on show and no loupe over it.
bool PreviewController::canDeleteShown(bool sectionDeletes) const {
    const auto& item = session_.item();
    return sectionDeletes && !result_ && session_.current().isPhotos() && item && item->source == session_.current() &&
           !session_.shownQuality() && zoom_.mode() != PreviewZoomModel::Mode::loupe && session_.navigator().canDelete();
}

// The item decides once it is known. Until then a file is judged by its name, so its picture can
// load early and a file that gave no item can still be shown; a library source without an item
// counts as no image.
bool PreviewController::isImage() const {
    if (const auto& item = session_.item(); item && !isVideo(*item)) return true;
    const MediaSource& current = session_.current();
    return current.kind == MediaSource::Kind::file && photoFormatFromFilename(current.value) != PhotoFormat::other;
}

std::string PreviewController::place() const {
    if (!session_.model()) return {};
    const auto at = session_.navigator().position(session_.current().itemKey());
    if (!at || at->count < 1) return {};
    // The position counts from zero: position 2 in a list of 10 reads "3 of 10".
    return std::to_string(at->position + 1) + " of " + std::to_string(at->count);
}

// Starts the preview over for the current source. The result is brought in line first, because
// displayed() depends on it. An item the session already holds is used directly; otherwise the
// model is asked and the answer is taken on the main thread only if nothing has moved on.
void PreviewController::resolve() {
    AppModel* model = session_.model();
    if (!model) return;
    syncResult();
    const std::uint64_t resolution = ++resolution_;
    // Kept beside the number because the source asked for and the one displayed differ for a copy,
    // and the session knows only the first.
    const MediaSource asked = session_.current();
    zoom_.follow(asked.itemKey());
    // Forgetting the time makes the next loupe view prepare new samples, even when the new video
    // happens to be at the same second.
    comparisonTime_.reset();
    comparison_.reset();
    const auto shown = displayed();
    if (!shown) {
        // The copy is gone: nothing to load for it.
        loader_.cancel();
        variants_.discard();
        if (session_.item()) session_.setItem(std::nullopt);
        return;
    }
    // The picture is asked for before the item is known, so that it need not wait for the lookup.
    if (shown->kind == MediaSource::Kind::photos || isImage()) photo_.load(*shown);
    if (const auto& item = session_.item(); item && item->source == *shown) {
        resolved(asked, *shown, *item);
        return;
    }
    auto weak = anchor_.weak();
    model->resolveItem(*shown, [weak, resolution, asked, shown = *shown](std::optional<MediaItem> item) {
        weak.later([resolution, asked, shown, item = std::move(item)](PreviewController& self) mutable {
            // Stepping on or closing meanwhile: a newer resolution owns the preview.
            if (resolution != self.resolution_ || self.isClosed_ || self.session_.current() != asked) return;
            self.resolved(asked, shown, std::move(item));
        });
    });
}

// Takes the found item, or none, and starts what shows it. The item is stored first because
// isImage() and the frames read it from the session.
void PreviewController::resolved(const MediaSource&, const MediaSource& shown, std::optional<MediaItem> item) {
    AppModel* model = session_.model();
    if (!model) return;
    if (session_.item() != item) session_.setItem(item);
    // A copy or original without an item cannot be played, so the player area carries the reason.
    // An image is let through, as its picture can load without an item.
    if (!item && result_ && !isImage()) {
        loader_.cancel();
        loader_.fail(result_->showsOriginal ? "The original could not be opened."
                                            : "This copy could not be opened. It may have been removed from the library.");
        return;
    }
    if (isImage()) {
        loader_.cancel();
        // Asked for again because a source whose name does not tell its format is known as an
        // image only now that its item is set.
        photo_.load(shown);
        // A copy, or an original compressed earlier, is never compressed again: no versions are made
        // for it, as its panel offers none.
        if (!result_ && item && !isVideo(*item) && !model->rowContext().notCompressedReason(*item) &&
            !model->photoList().compressiblePhotos({*item}).empty()) {
            PhotoEstimateStore* store = &model->photoEstimates();
            // Read once for both the encode and the record, so that a change of the setting
            // meanwhile does not file the sizes under the wrong resolution.
            const PhotoResolution resolution = model->settings().photoResolution();
            const MediaItem measured = *item;
            variants_.prepare(*item, model->settings().temporaryDirectory(), resolution,
                              [store, measured, resolution](PhotoQuality q, std::int64_t source, std::int64_t output) {
                                  store->recordExact(measured, q, resolution, source, output);
                                  store->save();
                              });
        } else {
            // Clears the versions of the photo shown before, and leaves the state idle, which the
            // captions read as kept as is.
            variants_.discard();
        }
        return;
    }
    if (!item) return;
    // The versions of a photo seen before have no use beside a video. The resume time is handed to
    // one load only, so the next video starts from its beginning.
    variants_.discard();
    loader_.cancel();
    loader_.load(*item, PlayerLoader::Download::never, PlayerLoader::Start::playing, resumeTime_);
    resumeTime_.reset();
}

// The router's functions call back into this controller, so the router must not be used after the
// controller is gone.
PreviewKeyRouter PreviewController::keyRouter(std::function<void()> close) {
    PreviewKeyRouter router(zoom_);
    auto weak = anchor_.weak();
    router.close = std::move(close);
    router.beep = [this] {
        if (beep) beep();
    };
    router.step = [this](int delta) { session_.step(delta); };
    router.enqueue = [this] { session_.addToQueue(); };
    router.choose = [this](int n) {
        // With a result, 1 is the copy, 2 the original, and higher numbers beep. Otherwise the
        // number picks from the session's choices, counted from 1, and one beyond the list does
        // nothing.
        if (result_) {
            if (n <= 2) showResultSide(n == 2 ? ResultSide::original : ResultSide::copy);
            else if (beep) beep();
            return;
        }
        const auto choices = session_.choices();
        if (n >= 1 && n <= int(choices.size())) session_.choose(choices[std::size_t(n - 1)]);
    };
    router.canZoom = [this] { return allows(PreviewZoomModel::Mode::actualSize); };
    router.canLoupe = [this] { return allows(PreviewZoomModel::Mode::loupe); };
    router.slotWithKey = [this](int number) -> std::optional<int> {
        const auto& item = session_.item();
        if (!item) return std::nullopt;
        return slotWithKey(isVideo(*item) ? videoSlots(*item) : photoSlots(*item), number);
    };
    (void)weak;
    return router;
}

// The whole view is always allowed. Closer views need a resolved item that is not a result, and no
// reason against them.
bool PreviewController::allows(PreviewZoomModel::Mode mode) const {
    using Mode = PreviewZoomModel::Mode;
    const auto& item = session_.item();
    if (mode == Mode::fit) return true;
    if (result_ || !item) return false;
    return !(mode == Mode::loupe ? loupeDisabledReason(*item) : zoomDisabledReason(*item));
}

// Returns the index of the slot, not its key. The two can differ: a video's original comes first
// among the slots without a number being set for it.
std::optional<int> PreviewController::slotWithKey(const std::vector<LoupeSlot>& slots, int number) {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].number == number) return int(i);
    return std::nullopt;
}

// Session and variants change at different moments after a step. Both must belong to the current
// source, or the sizes and pictures of the previous photo would appear under the new one.
bool PreviewController::variantsAreCurrent() const {
    const auto& item = session_.item();
    return item && item->source == session_.current() && variants_.key() == session_.current().itemKey();
}

// Variants that still belong to another photo are reported as working, since this photo's turn is
// to come. Only a model without a key and without work counts as idle.
PhotoVariantsModel::State PreviewController::currentVariantsState() const {
    using State = PhotoVariantsModel::State;
    if (variantsAreCurrent()) return variants_.state();
    if (!variants_.key() && variants_.state() == State::idle()) return State::idle();
    return State::working();
}

// If the library counts 30 MB in all, 25 of them for the main file, and the encode read 24, the
// answer is 24 + 5 = 29 MB. The difference is kept from going below zero.
std::int64_t PreviewController::originalBytes(const MediaItem& item) const {
    // The encode measured what it read; the files it did not read (a RAW pair's second file, an
    // edit's unedited files) count as the library counts them.
    if (variantsAreCurrent() && variants_.originalBytes() > 0)
        return variants_.originalBytes() + std::max<std::int64_t>(0, item.originalBytes() - item.sizeBytes);
    return item.originalBytes();
}

std::optional<std::string> PreviewController::notCompressedReason(const MediaItem& item) const {
    AppModel* model = session_.model();
    if (!model) return std::nullopt;
    if (item.photo)
        if (auto kept = item.photo->eligibility(model->settings().includePNG(), model->settings().includeRAW()).keptReason)
            return kept;
    return model->rowContext().notCompressedReason(item);
}

// Looks for the best figure at hand. For a photo that is the size of the variant just made, then
// one recorded earlier for the same item, quality and resolution, and last an estimate. None means
// that no figure can be given yet.
std::optional<PreviewSizeText> PreviewController::sizes(const Choice& choice, const MediaItem& item) const {
    AppModel* model = session_.model();
    if (!model) return std::nullopt;
    using Precision = PreviewSizeText::Precision;
    switch (choice.value) {
    case Choice::Case::photoOriginal: {
        const std::int64_t bytes = originalBytes(item);
        // Only the text is taken over, as the original has no saving to show.
        PreviewSizeText size;
        size.text = PreviewSizeText::photo(0, bytes, Precision::exact).text;
        return size;
    }
    case Choice::Case::photo: {
        const PhotoQuality q = choice.photoQuality;
        if (variantsAreCurrent())
            if (auto found = variants_.variants().find(q); found != variants_.variants().end())
                return PreviewSizeText::photo(originalBytes(item), found->second.bytes, Precision::exact);
        const auto& exact = model->photoEstimates().exact();
        const std::string key = PhotoEstimateStore::key(item, q, model->settings().photoResolution());
        if (auto found = exact.find(key); found != exact.end())
            return PreviewSizeText::photo(found->second.originalBytes, found->second.estimatedBytes, Precision::exact);
        // Estimates step in only when no real size is going to come. For a photo about to be
        // encoded the size stays blank, so no guess is shown and then replaced.
        if (variants_.state() == PhotoVariantsModel::State::notLocal() && item.photo) {
            const auto estimate = model->rowContext().photoEstimate(item, *item.photo, q);
            if (estimate.measured)
                return PreviewSizeText::photo(item.sizeBytes, estimate.measured->estimatedBytes, Precision::approximate);
            if (estimate.rough) return PreviewSizeText::photo(item.sizeBytes, *estimate.rough, Precision::approximate);
        }
        return std::nullopt; // the variants are still being made
    }
    case Choice::Case::video: {
        // The saving is taken from every original file of the clip: the copy replaces an edited
        // clip's camera original and edit data with the render it is made from.
        const auto estimate = model->rowContext().videoEstimate(item, choice.videoQuality);
        if (estimate.measured)
            return PreviewSizeText::video(item.originalBytes(), estimate.measured->estimatedBytes, Precision::exact);
        if (estimate.rough) return PreviewSizeText::video(item.originalBytes(), *estimate.rough, Precision::approximate);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// Answers what is being looked at, while isChosen() answers what would be queued. A photo's
// original can be on show but is never the quality chosen.
bool PreviewController::isShown(const Choice& choice) const {
    switch (choice.value) {
    case Choice::Case::photo: return session_.shownQuality() == choice.photoQuality;
    case Choice::Case::photoOriginal: return !session_.shownQuality();
    case Choice::Case::video: return choice.videoQuality == session_.videoQuality();
    }
    return false;
}

bool PreviewController::isChosen(const Choice& choice) const {
    switch (choice.value) {
    case Choice::Case::photo: return session_.photoQuality() == choice.photoQuality;
    case Choice::Case::photoOriginal: return false;
    case Choice::Case::video:
        // Without a model there is no queue to ask, so the standard level is assumed.
        return choice.videoQuality ==
               (session_.model() ? session_.model()->enqueuer().videoQuality(session_.current()) : QualityLevel::standard);
    }
    return false;
}

std::string PreviewController::help(const Choice& choice, int number) const {
    std::string text;
    switch (choice.value) {
    case Choice::Case::photo:
        switch (choice.photoQuality) {
        case PhotoQuality::high: text = "Nearly lossless. JPEG photos usually shrink by about a third."; break;
        case PhotoQuality::balanced: text = "Looks the same on screen. JPEG photos usually shrink by about half."; break;
        case PhotoQuality::smaller: text = "For archives. Fine detail may soften when zoomed in."; break;
        }
        break;
    case Choice::Case::photoOriginal: text = "Show the original"; break;
    case Choice::Case::video: text = PreviewSession::title(choice.videoQuality); break;
    }
    // The number is the key to press, as in "Show the original (1)".
    return text + " (" + std::to_string(number) + ")";
}

std::string PreviewController::qualityInfo(const MediaItem& item) const {
    if (isVideo(item))
        return "Sizes marked ≈ are estimates. Compare with Original encodes a short sample so you can see the "
               "difference.\n\nQuality applies to this video. Resolution, frame rate and encoder preferences come "
               "from Encoding Settings. With Resolution set to Automatic, Low and Medium make copies up to 1080p and "
               "High keeps the source resolution.";
    std::string text = "Each quality is shown as it would be saved: the photo is compressed to HEIC right here, in "
                       "memory. Press 1–4 or click a row to look at it. The quality you pick (now " +
                       PreviewSession::title(session_.photoQuality()) +
                       ") is the Photo Quality used when you add this photo to the queue here.";
    if (variants_.stillUnchanged())
        text += "\n\nLive Photo: only the motion part is compressed; the still picture stays as it is.";
    if (variants_.state() == PhotoVariantsModel::State::notLocal())
        text += "\n\nThis photo is not on this computer, so sizes marked ≈ are estimates. Nothing is downloaded "
                "for the preview.";
    return text;
}

// Works out what the stage shows for the photo. The selected quality is what the user picked; the
// shown one is set only when its decoded picture exists, so a frame with a selection but nothing
// shown still has the original on the stage. The waiting value says why. With no quality picked,
// the original itself is wanted and nothing is awaited.
PhotoFrame PreviewController::photoFrame() const {
    using Case = PhotoVariantsModel::State::Case;
    using Waiting = PhotoFrame::Waiting;
    const auto& item = session_.item();
    PhotoFrame frame;
    const auto q = session_.shownQuality();
    if (!q) {
        frame.isLive = item && isLivePhoto(*item);
        return frame;
    }
    frame.selected = q;
    const auto state = currentVariantsState();
    // A Live Photo waits only for its video to be compressed: its still is already right, so being
    // ready or idle leaves nothing to explain. Any other photo needs a reason in each state.
    auto waitFor = [&](bool live) {
        switch (state.value) {
        case Case::idle: if (!live) { frame.waiting = Waiting::unavailable; frame.unavailable = "Kept as is"; } break;
        case Case::working: frame.waiting = Waiting::compressing; break;
        case Case::ready:
            if (live) break;
            // Ready means that the encodes are over, not that the picture is decoded. A variant
            // with a file is on its way; a quality missing from the map is one whose encode
            // failed.
            if (variantsAreCurrent() && variants_.variants().contains(*q) && variants_.variants().at(*q).file) {
                frame.waiting = Waiting::loading;
            } else {
                frame.waiting = Waiting::unavailable;
                frame.unavailable = "Could not be made";
            }
            break;
        case Case::notLocal: frame.waiting = Waiting::unavailable; frame.unavailable = "Not on this computer"; break;
        case Case::failed: frame.waiting = Waiting::unavailable; frame.unavailable = state.message; break;
        }
    };
    if (item && isLivePhoto(*item)) {
        frame.isLive = true; // the still is never replaced
        // Handled before the search for pictures and without setting the shown quality, so
        // shownImage() goes on giving the library's still.
        waitFor(true);
        return frame;
    }
    if (variantsAreCurrent() && variants_.images().contains(*q)) {
        frame.shown = q;
        return frame;
    }
    waitFor(false);
    return frame;
}

PhotoPreviewLoader::Picture PreviewController::shownImage() const {
    const auto frame = photoFrame();
    // photoFrame() names a shown quality only after finding its picture, so the lookup cannot
    // miss.
    if (frame.shown) return variants_.images().at(*frame.shown);
    return photo_.image();
}

// The flag for an unchanged still marks a Live Photo here. With no quality picked the original
// video plays; otherwise the compressed one, or none when that quality has not been made.
std::optional<std::filesystem::path> PreviewController::liveVideo() const {
    if (!variantsAreCurrent() || !variants_.stillUnchanged()) return std::nullopt;
    const auto q = session_.shownQuality();
    if (!q) return variants_.originalVideoFile();
    const auto found = variants_.variants().find(*q);
    return found == variants_.variants().end() ? std::nullopt : found->second.videoFile;
}

// Gathers everything the stage draws into one value. A missing copy comes first, then images, then
// video. The kind decides which other fields are filled, and the controls and caption are added at
// the end, where the rules are shared. Nothing is changed here, so it can be asked for at any
// redraw.
PreviewStageContent PreviewController::stageContent(bool playingLive) const {
    using Kind = PreviewStageContent::Kind;
    const bool fit = zoom_.mode() == PreviewZoomModel::Mode::fit;
    const auto& item = session_.item();
    const bool stillItem = item && item->kind != MediaKind::video;
    PreviewStageContent shows;
    bool controls = false;
    if (result_ && !result_->showsOriginal && std::holds_alternative<JobResultCopy::Unavailable>(result_->copy.value)) {
        shows.kind = Kind::unavailable;
    } else if (isImage()) {
        const auto image = shownImage();
        // Only a library or file photo with its item gets versions. The picture of a result, or
        // one whose item is still being looked up, is drawn plainly and is its own reference size.
        if (image && stillItem && !result_) {
            shows.kind = Kind::photo;
            shows.versions = photoSlots(*item);
            const std::string key = shownPhotoKey();
            for (const auto& slot : shows.versions)
                if (slot.id == key) shows.shown = slot;
            shows.picture = image;
            shows.reference = photoReference(*item, image);
            const PhotoFrame frame = photoFrame();
            shows.dimmed = frame.waiting != PhotoFrame::Waiting::none && !frame.isLive && fit;
            shows.liveVideo = playingLive && liveVideo() && fit;
        } else if (image) {
            shows.kind = Kind::image;
            shows.picture = image;
            shows.reference = {double(image->width), double(image->height)};
        } else if (photo_.failed()) {
            shows.kind = Kind::failed;
        } else {
            shows.kind = Kind::loading;
            shows.spinner = true;
        }
        controls = !result_ && stillItem;
    } else {
        const Player* player = loader_.player();
        // Closer views of a video are still frames, so they take the place of the player. Without
        // a player the status is shown in every mode.
        if (player && !fit && item) {
            shows.kind = Kind::videoZoom;
            shows.versions = videoSlots(*item);
            shows.reference = videoReference(shows.versions, *item);
            if (!shows.versions.empty()) {
                // videoSlots() puts the original first, so the picture is the original's frame
                // until the view picks another slot.
                shows.picture = shows.versions.front().image;
                shows.shown = shows.versions.front();
            }
            shows.spinner = !shows.picture;
        } else {
            shows.kind = player ? Kind::player : Kind::status;
        }
        controls = player && !result_ && item;
    }
    if (controls && item) shows.controls = {zoomDisabledReason(*item), loupeDisabledReason(*item)};
    // The caption belongs to the whole view of an own photo; closer views carry titles and sizes
    // in their slots.
    if (!result_ && isImage() && stillItem && fit) {
        const PhotoFrame frame = photoFrame();
        const auto choice = frame.selected ? Choice::photo(*frame.selected) : Choice::original();
        PhotoStageCaption caption{frame, std::nullopt, liveVideo().has_value()};
        if (const auto size = sizes(choice, *item)) {
            std::string detail = size->text;
            if (frame.selected && size->saving) detail += " · " + *size->saving;
            caption.detail = detail;
        }
        std::optional<int> number;
        const auto choices = session_.choices();
        // The number is the place among the choices counted from 1, the same one that the keys
        // use.
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (choices[i] == choice) number = int(i) + 1;
        shows.caption = PreviewStageContent::Caption{caption, number};
    }
    shows.resultBar = result_.has_value();
    return shows;
}

// None means that the view is allowed. Work in progress does not block it, because the view can
// open first and the pictures follow through prepareZoom().
std::optional<std::string> PreviewController::zoomDisabledReason(const MediaItem& item) const {
    using Case = PhotoVariantsModel::State::Case;
    if (isVideo(item)) return std::nullopt;
    const auto& state = variants_.state();
    if (variants_.stillUnchanged()) {
        // A Live Photo is looked at through its exported still, which arrives only at the end of
        // the encode; until then the view may open and wait.
        if (variants_.originalFile() || state.value == Case::working) return std::nullopt;
        return "Actual size is available when the photo is on this computer. Nothing is downloaded for the preview.";
    }
    switch (state.value) {
    case Case::idle:
        if (variants_.originalFile()) return std::nullopt;
        return "Actual size is available for photos that can be compressed and are on this computer";
    case Case::notLocal: return "The original is not on this computer. Nothing is downloaded for the preview.";
    case Case::working:
    case Case::ready:
    case Case::failed: return std::nullopt;
    }
    return std::nullopt;
}

// The loupe needs several versions that differ, so it is refused in more cases than 100%. The
// model's own reason comes first because it holds for photos and videos alike.
std::optional<std::string> PreviewController::loupeDisabledReason(const MediaItem& item) const {
    using Case = PhotoVariantsModel::State::Case;
    // A copy, an original compressed earlier or a file that cannot be read gets no versions to compare,
    // as its panel offers none.
    if (AppModel* model = session_.model())
        if (auto reason = model->rowContext().notCompressedReason(item)) return reason;
    if (isVideo(item)) return std::nullopt;
    if (variants_.stillUnchanged())
        return "In a Live Photo only the video part is compressed: the photo stays exactly the same, so the four "
               "versions would be identical. Use 100% (Z) to look closely.";
    switch (variants_.state().value) {
    case Case::idle: return "This photo is kept as is, so there is nothing to compare.";
    case Case::notLocal: return "The original is not on this computer. Nothing is downloaded for the preview.";
    case Case::working:
    case Case::ready:
    case Case::failed: return std::nullopt;
    }
    return std::nullopt;
}

// The same names serve as slot ids and as keys of the zoomed pictures, so they must stay in step
// with photoSlots() and prepareZoom(). A Live Photo answers "original" at each quality, since its
// variants have no still of their own.
std::string PreviewController::shownPhotoKey() const {
    if (variants_.stillUnchanged()) return "original";
    const auto q = session_.shownQuality();
    return q ? rawValue(*q) : "original";
}

std::string PreviewController::frameKey(const std::string& version) const {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", zoom_.videoTime().value_or(0));
    return version + "@" + time;
}

// Asks for the full pictures the current mode needs. It is called from several signals and leaves
// early when nothing is zoomed, so callers need not check.
void PreviewController::prepareZoom() {
    if (isClosed_ || zoom_.mode() == PreviewZoomModel::Mode::fit || !session_.model()) return;
    const auto& item = session_.item();
    if (!item) return;
    if (isVideo(*item)) {
        prepareVideoZoom(*item);
        return;
    }
    std::vector<std::string> keys;
    // At 100% one version fills the stage and is decoded alone; the loupe needs all four.
    if (zoom_.mode() == PreviewZoomModel::Mode::actualSize) keys = {shownPhotoKey()};
    else keys = {"original", "high", "balanced", "smaller"};
    for (const std::string& key : keys) {
        std::optional<std::filesystem::path> file;
        if (key == "original") {
            file = variants_.originalFile();
        } else {
            for (PhotoQuality q : PhotoVariantsModel::qualities)
                if (rawValue(q) == key)
                    if (auto found = variants_.variants().find(q); found != variants_.variants().end()) file = found->second.file;
        }
        // Versions without a file yet are asked for again when the variants arrive.
        if (file) zoom_.decode(*file, key);
    }
}

// Fetches the frames of one moment of the video. The original's frame comes from the loaded file.
// In the loupe the other levels need encoded samples, so the first call has them made and a later
// one, after the comparison is ready, reads the frames from them.
void PreviewController::prepareVideoZoom(const MediaItem& item) {
    Player* player = loader_.player();
    if (!player || !loader_.file()) return;
    // The first closer view fixes the moment and pauses the player, so the frames compared all
    // come from one spot.
    if (!zoom_.videoTime()) {
        player->pause();
        zoom_.setVideoTime(std::max(0.0, player->currentTime()));
    }
    const double t = zoom_.videoTime().value_or(0);
    zoom_.frame(*loader_.file(), t, frameKey("original"));
    // At 100% only the original's frame is needed, so no sample is encoded.
    if (zoom_.mode() == PreviewZoomModel::Mode::actualSize) return;
    const EncodingProfile profile = session_.model()->settings().encodingProfile();
    // The times may be compared exactly because both come from the same stored value. A changed
    // encoding profile also makes the old samples useless.
    if (comparisonTime_ == t && comparisonProfile_ == profile) {
        if (comparison_.state() != ComparisonModel::State::ready()) return; // its change calls again
        const QualityLevel levels[] = {QualityLevel::low, QualityLevel::standard, QualityLevel::high};
        const auto& slots = comparison_.columns();
        // Column 0 is passed over and columns 1 to 3 are taken as low, standard and high, which
        // relies on the order in which the initial variants are listed. A column without a
        // finished sample is skipped.
        for (std::size_t i = 1; i < slots.size() && i <= 3; ++i) {
            const auto& slot = slots[i];
            if (!slot.isSample || !slot.player || !slot.player->file()) continue;
            // Turns the time in the video into a time in the sample. At 10 seconds, with a
            // comparison starting at 9 and an offset of 0, the frame is taken 1 second into the
            // sample.
            zoom_.frame(*slot.player->file(), t - comparison_.start() + slot.offset, frameKey(rawValue(levels[i - 1])));
        }
        return;
    }
    // Samples for a new spot: the frames of another spot or profile go.
    comparisonProfile_ = profile;
    zoom_.forgetImages();
    // Asked for again because the line above has just dropped it.
    zoom_.frame(*loader_.file(), t, frameKey("original"));
    // Must be set before the comparison is touched: its state changes call this method again, and
    // with the time in place that call waits for the samples instead of starting them anew.
    comparisonTime_ = t;
    // The old spot's players and their observers must stop before the new samples are made; the
    // samples themselves stay for reuse.
    comparison_.reset();
    // The samples begin a second before the spot, so that the spot lies inside them: 10 gives 9,
    // while 0.4 gives 0.
    comparison_.prepare(item, profile, ComparisonVariant::initialVariants(profile), std::max(0.0, t - 1), 2, false);
}

namespace {

std::optional<std::string> joinedSizes(const std::optional<PreviewSizeText>& sizes) {
    if (!sizes) return std::nullopt;
    std::string text = sizes->text;
    // The separator appears only between two parts, so a saving without a size stands alone.
    if (sizes->saving) text += (text.empty() ? "" : " · ") + *sizes->saving;
    return text;
}

} // namespace

// One slot for each choice of the session, in the same order, so a slot's number is the key that
// picks it. The picture is the full one from the zoom model, not the smaller one on the stage.
std::vector<LoupeSlot> PreviewController::photoSlots(const MediaItem& item) const {
    using Case = PhotoVariantsModel::State::Case;
    std::vector<LoupeSlot> slots;
    const auto choices = session_.choices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const Choice& choice = choices[i];
        LoupeSlot slot;
        const bool original = choice.value == Choice::Case::photoOriginal;
        slot.id = original ? "original" : rawValue(choice.photoQuality);
        slot.title = original ? "Original" : PreviewSession::title(choice.photoQuality);
        slot.detail = joinedSizes(sizes(choice, item));
        slot.number = int(i) + 1;
        slot.image = zoom_.image(slot.id);
        // A status is given only for a missing picture. After a failed encode the slot has neither
        // a status nor a sign of work, as nothing more will come.
        if (!slot.image) {
            switch (variants_.state().value) {
            case Case::working:
                slot.status = original ? "Loading…" : "Compressing…";
                slot.isWorking = true;
                break;
            case Case::idle:
            case Case::ready:
                slot.status = "Loading…";
                slot.isWorking = true;
                break;
            case Case::notLocal: slot.status = "Not on this computer"; break;
            case Case::failed: break;
            }
        }
        slot.isChosen = isChosen(choice);
        slots.push_back(std::move(slot));
    }
    return slots;
}

// The original is always the first slot; stageContent() and videoReference() depend on that.
std::vector<LoupeSlot> PreviewController::videoSlots(const MediaItem& item) const {
    using Kind = ComparisonModel::State::Kind;
    std::vector<LoupeSlot> slots;
    LoupeSlot original;
    original.id = "original";
    original.title = "Original";
    if (item.originalBytes() >= 1) original.detail = Format::bytes(item.originalBytes());
    original.image = zoom_.image(frameKey("original"));
    original.status = "Loading…";
    original.isWorking = true;
    slots.push_back(std::move(original));
    const auto choices = session_.choices();
    for (QualityLevel q : {QualityLevel::low, QualityLevel::standard, QualityLevel::high}) {
        LoupeSlot slot;
        slot.id = rawValue(q);
        slot.title = PreviewSession::title(q);
        slot.detail = joinedSizes(sizes(Choice::video(q), item));
        // The number comes from the session's choices, so it matches the keys even if they are
        // listed in another order than these slots.
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (choices[i] == Choice::video(q)) slot.number = int(i) + 1;
        // The key holds the moment, so a frame left from another spot is not taken for this one.
        slot.image = zoom_.image(frameKey(slot.id));
        slot.isChosen = q == session_.videoQuality();
        if (!slot.image) {
            const auto& state = comparison_.state();
            switch (state.kind) {
            case Kind::working: slot.status = state.text; slot.isWorking = true; break;
            case Kind::failed: slot.status = state.text; break;
            case Kind::needsDownload: slot.status = "Not on this computer"; break;
            case Kind::idle:
            case Kind::ready: slot.status = "Loading…"; slot.isWorking = true; break;
            }
        }
        slots.push_back(std::move(slot));
    }
    return slots;
}

// Settles the size against which zooming is measured. The listed size has the real pixels but may
// lack the rotation, while the shown picture has the right shape but may be small. Listed 4000 ×
// 3000 with 600 × 800 shown gives 3000 × 4000; with 800 × 800 shown neither way fits, so the shown
// size wins. With nothing known it is 1 × 1.
ZoomSize PreviewController::reference(ZoomSize listed, std::optional<ZoomSize> shown) {
    if (listed.width > 0 && listed.height > 0) {
        if (!shown || !(shown->width > 0 && shown->height > 0)) return listed;
        const double a = shown->width / shown->height;
        // Two percent of the shape on show, to allow for the rounding of small pictures: 201 × 150
        // is 1.34 and still matches a listed 4:3.
        const double tolerance = 0.02 * a;
        if (std::abs(listed.width / listed.height - a) <= tolerance) return listed;
        if (std::abs(listed.height / listed.width - a) <= tolerance) return {listed.height, listed.width};
        return *shown;
    }
    return shown.value_or(ZoomSize{1, 1});
}

// A decoded full picture tells its size for certain, so the original is tried first and then the
// variants. Only without any of them is the listed size weighed against the picture on the stage.
ZoomSize PreviewController::photoReference(const MediaItem& item, const PhotoPreviewLoader::Picture& fallback) const {
    auto sizeOf = [](const LoupeSlot::Picture& p) { return ZoomSize{double(p->width), double(p->height)}; };
    if (auto original = zoom_.image("original")) return sizeOf(original);
    for (const char* key : {"high", "balanced", "smaller"})
        if (auto picture = zoom_.image(key)) return sizeOf(picture);
    std::optional<ZoomSize> shown;
    if (fallback && fallback->width >= 1 && fallback->height >= 1) shown = sizeOf(fallback);
    return reference({double(item.width), double(item.height)}, shown);
}

ZoomSize PreviewController::videoReference(const std::vector<LoupeSlot>& slots, const MediaItem& item) const {
    if (!slots.empty() && slots.front().image)
        return {double(slots.front().image->width), double(slots.front().image->height)};
    ZoomSize size{double(item.width), double(item.height)};
    if (item.probe && item.probe->width > 0) {
        // Brings negative and large angles into 0 to 359: -90 becomes 270, so a video stored as
        // 1920 × 1080 is measured as 1080 × 1920.
        const int rotation = ((item.probe->rotation % 360) + 360) % 360;
        size = rotation == 90 || rotation == 270 ? ZoomSize{double(item.probe->height), double(item.probe->width)}
                                                 : ZoomSize{double(item.probe->width), double(item.probe->height)};
    }
    // A size of zero cannot be scaled to, so an unknown one is given a common video shape.
    if (size.width <= 0 || size.height <= 0) return {1920, 1080};
    return size;
}

} // namespace shrinkwell
