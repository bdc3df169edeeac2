#include "appmodel/preview/PreviewController.h"

#include "appmodel/AppModel.h"
#include "appmodel/preview/PhotoVariantsEncoder.h"
#include "library/PhotoLibraryService.h"
#include "model/photos/PhotoFormat.h"

namespace shrinkwell {

namespace {

bool isVideo(const MediaItem& item) { return item.kind == MediaKind::video; }
bool isLivePhoto(const MediaItem& item) { return item.photo && item.photo->isLive(); }

} // namespace

PreviewController::Services PreviewController::Services::standard(MainQueue& main, ThumbnailProvider& provider,
                                                                  std::function<std::optional<Toolchain>()> tools) {
    Services services;
    services.player = PlayerLoader::Services::live(main);
    services.photo = PhotoPreviewLoader::Services::standard(
        provider, ThumbnailMaker::localFilesOf(PhotoLibraryService::sharedLibrary()));
    services.encoder = PhotoVariantsEncoder::photos(std::move(tools));
    services.decoder = [](const std::filesystem::path& file, std::stop_token stop) {
        return PhotoPreviewLoader::fileImage(file.string(), stop);
    };
    return services;
}

PreviewController::PreviewController(MainQueue& main, MediaSource source, Services services)
    : main_(main),
      session_(main, std::move(source)),
      loader_(main, std::move(services.player)),
      photo_(main, std::move(services.photo)),
      variants_(main, std::move(services.encoder), std::move(services.decoder)) {
    subscriptions_.push_back(session_.currentChanged.connect([this] {
        if (!isClosed_) resolve();
    }));
    subscriptions_.push_back(session_.shownQualityChanged.connect([this] {
        if (auto q = session_.shownQuality()) variants_.loadImage(*q);
    }));
    subscriptions_.push_back(variants_.changed.connect([this] {
        const bool ready = variants_.state() == PhotoVariantsModel::State::ready();
        if (ready && !variantsWereReady_) variants_.loadImages(session_.shownQuality());
        variantsWereReady_ = ready;
    }));
}

PreviewController::~PreviewController() {
    anchor_.release();
    subscriptions_.clear();
    // The variants' folder is the preview's own: it goes with the preview.
    variants_.discard();
}

void PreviewController::configure(AppModel* model, std::function<void(const MediaSource&)> navigate) {
    session_.configure(model, std::move(navigate));
}

void PreviewController::show(const MediaSource& source, std::optional<MediaItem> item) {
    isClosed_ = false;
    session_.reopen(source, std::move(item));
}

void PreviewController::load() {
    if (!isClosed_) resolve();
}

void PreviewController::close() {
    isClosed_ = true;
    ++resolution_;
    loader_.cancel();
    variants_.discard();
}

bool PreviewController::isImage() const {
    if (const auto& item = session_.item(); item && !isVideo(*item)) return true;
    const MediaSource& current = session_.current();
    return current.kind == MediaSource::Kind::file && photoFormatFromFilename(current.value) != PhotoFormat::other;
}

std::string PreviewController::place() const {
    if (!session_.model()) return {};
    const auto at = session_.navigator().position(session_.current().itemKey());
    if (!at || at->count < 1) return {};
    return std::to_string(at->position + 1) + " of " + std::to_string(at->count);
}

void PreviewController::resolve() {
    AppModel* model = session_.model();
    if (!model) return;
    const std::uint64_t resolution = ++resolution_;
    const MediaSource asked = session_.current();
    if (asked.kind == MediaSource::Kind::photos || isImage()) photo_.load(asked);
    if (const auto& item = session_.item(); item && item->source == asked) {
        resolved(asked, *item);
        return;
    }
    auto weak = anchor_.weak();
    model->resolveItem(asked, [weak, resolution, asked](std::optional<MediaItem> item) {
        weak.later([resolution, asked, item = std::move(item)](PreviewController& self) mutable {
            // Stepping on or closing meanwhile: a newer resolution owns the preview.
            if (resolution != self.resolution_ || self.isClosed_ || self.session_.current() != asked) return;
            self.resolved(asked, std::move(item));
        });
    });
}

void PreviewController::resolved(const MediaSource& asked, std::optional<MediaItem> item) {
    AppModel* model = session_.model();
    if (!model) return;
    if (session_.item() != item) session_.setItem(item);
    if (isImage()) {
        loader_.cancel();
        photo_.load(asked);
        if (item && !isVideo(*item) && !model->compressiblePhotos({*item}).empty()) {
            PhotoEstimateStore* store = &model->photoEstimates();
            const PhotoResolution resolution = model->settings().photoResolution();
            const MediaItem measured = *item;
            variants_.prepare(*item, model->settings().temporaryDirectory(), resolution,
                              [store, measured, resolution](PhotoQuality q, std::int64_t source, std::int64_t output) {
                                  store->recordExact(measured, q, resolution, source, output);
                                  store->save();
                              });
        } else {
            variants_.discard();
        }
        return;
    }
    if (!item) return;
    variants_.discard();
    loader_.cancel();
    loader_.load(*item, false, true, std::nullopt);
}

bool PreviewController::variantsAreCurrent() const {
    const auto& item = session_.item();
    return item && item->source == session_.current() && variants_.key() == session_.current().itemKey();
}

PhotoVariantsModel::State PreviewController::currentVariantsState() const {
    using State = PhotoVariantsModel::State;
    if (variantsAreCurrent()) return variants_.state();
    if (!variants_.key() && variants_.state() == State::idle()) return State::idle();
    return State::working();
}

std::int64_t PreviewController::originalBytes(const MediaItem& item) const {
    if (variantsAreCurrent() && variants_.originalBytes() > 0) return variants_.originalBytes();
    return item.sizeBytes;
}

std::optional<PreviewSizeText> PreviewController::sizes(const Choice& choice, const MediaItem& item) const {
    AppModel* model = session_.model();
    if (!model) return std::nullopt;
    switch (choice.value) {
    case Choice::Case::photoOriginal: {
        const std::int64_t bytes = originalBytes(item);
        PreviewSizeText size;
        size.text = PreviewSizeText::photo(0, bytes, false).text;
        return size;
    }
    case Choice::Case::photo: {
        const PhotoQuality q = choice.photoQuality;
        if (variantsAreCurrent())
            if (auto found = variants_.variants().find(q); found != variants_.variants().end())
                return PreviewSizeText::photo(originalBytes(item), found->second.bytes, false);
        const auto& exact = model->photoEstimates().exact();
        const std::string key = PhotoEstimateStore::key(item, q, model->settings().photoResolution());
        if (auto found = exact.find(key); found != exact.end())
            return PreviewSizeText::photo(found->second.originalBytes, found->second.estimatedBytes, false);
        if (variants_.state() == PhotoVariantsModel::State::notLocal() && item.photo) {
            const auto estimate = model->rowContext().photoEstimate(item, *item.photo, q);
            if (estimate.measured) return PreviewSizeText::photo(item.sizeBytes, estimate.measured->estimatedBytes, true);
            if (estimate.rough) return PreviewSizeText::photo(item.sizeBytes, *estimate.rough, true);
        }
        return std::nullopt; // the variants are still being made
    }
    case Choice::Case::video: {
        const auto estimate = model->rowContext().videoEstimate(item, choice.videoQuality);
        if (estimate.measured) return PreviewSizeText::video(item.sizeBytes, estimate.measured->estimatedBytes, false);
        if (estimate.rough) return PreviewSizeText::video(item.sizeBytes, *estimate.rough, true);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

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
        return choice.videoQuality ==
               (session_.model() ? session_.model()->videoQuality(session_.current()) : QualityLevel::standard);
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
    auto waitFor = [&](bool live) {
        switch (state.value) {
        case Case::idle: if (!live) { frame.waiting = Waiting::unavailable; frame.unavailable = "Kept as is"; } break;
        case Case::working: frame.waiting = Waiting::compressing; break;
        case Case::ready:
            if (live) break;
            if (variantsAreCurrent() && variants_.variants().contains(*q) && variants_.variants().at(*q).url) {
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
    if (frame.shown) return variants_.images().at(*frame.shown);
    return photo_.image();
}

std::optional<std::filesystem::path> PreviewController::liveVideo() const {
    if (!variantsAreCurrent() || !variants_.stillUnchanged()) return std::nullopt;
    const auto q = session_.shownQuality();
    if (!q) return variants_.originalVideoURL();
    const auto found = variants_.variants().find(*q);
    return found == variants_.variants().end() ? std::nullopt : found->second.videoURL;
}

} // namespace shrinkwell
