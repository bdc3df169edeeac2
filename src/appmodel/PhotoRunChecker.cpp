#include "appmodel/PhotoRunChecker.h"

#include "runtime/Uuid.h"

namespace shrinkwell {

// What one request carries from the main thread to its check.
struct PhotoRunChecker::Request {
    std::vector<MediaItem> items;
    std::optional<EncodingProfile> profile;
    std::optional<PhotoQuality> photoQuality;
    MediaRowContext context;
    std::vector<std::string> unknown; // photos the library has not placed yet
    bool keepOriginals = true;
    bool keepCompressedCopies = false;
    bool keepEditsEditable = true;
    std::filesystem::path originalsDirectory;
    std::filesystem::path compressedDirectory;
    std::filesystem::path temporaryDirectory;
    Enqueuer::Done done;

    void answer(EnqueueOutcome outcome) const {
        if (done) done(outcome);
    }
    // The photos placed by the library's answers, their copies estimated and the room on each
    // volume counted: work in proportion to the photos, so it runs off the main thread.
    PhotoRunCheck check(const std::map<std::string, bool>& answers,
                        const std::function<VolumeInfo(const std::filesystem::path&)>& volume) const;
};

namespace {

// The photo as the library's answer places it. A "no" for a photo whose originals are kept may be
// about the companions alone, so it does not settle where the photo itself is.
PhotoCandidate placed(PhotoCandidate photo, const std::map<std::string, bool>& answers, bool keepOriginals) {
    auto answer = answers.find(photo.id);
    if (answer == answers.end()) return photo;
    const bool here = answer->second;
    if (keepOriginals) photo.originalsAreLocal = here;
    const bool onlyCompanionsMayBeAway = keepOriginals && !here && PhotoRunCheck::companionBytes(photo, keepOriginals) >= 1;
    if (!photo.isLocal && !onlyCompanionsMayBeAway) photo.isLocal = here;
    return photo;
}

} // namespace

PhotoRunChecker::PhotoRunChecker(AppSettings& settings, MainQueue& main, Services services)
    : settings_(settings), services_(std::move(services)), anchor_(main, *this) {}

PhotoRunChecker::~PhotoRunChecker() {
    anchor_.release();
    lookups_.shutdown();
}

PhotoRunCheck PhotoRunChecker::Request::check(const std::map<std::string, bool>& answers,
                                              const std::function<VolumeInfo(const std::filesystem::path&)>& volume) const {
    std::vector<PhotoCandidate> photos;
    for (const auto& item : items)
        if (item.photo) photos.push_back(placed(*item.photo, answers, keepOriginals));

    // The copies are estimated at the quality the request asks for, which may not be the settings'.
    const PhotoQuality quality = photoQuality.value_or(context.photoQuality);
    const MediaRowBuilder rows(context);
    auto estimatedBytes = [&](const PhotoCandidate& photo) -> std::int64_t {
        auto estimate = rows.photoEstimate(MediaItem(photo), photo, quality);
        if (estimate.measured) return estimate.measured->estimatedBytes;
        return estimate.rough.value_or(photo.sizeBytes);
    };
    return PhotoRunCheck::make({photos, estimatedBytes, keepOriginals, keepCompressedCopies, originalsDirectory,
                                compressedDirectory, temporaryDirectory, concurrency, volume, keepEditsEditable});
}

void PhotoRunChecker::check(std::vector<MediaItem> photos, std::optional<EncodingProfile> profile,
                            std::optional<PhotoQuality> photoQuality, Enqueuer::Done done, Enqueuer::LeftOut leftOut) {
    auto request = std::make_shared<Request>();
    request->done = std::move(done);
    request->items = std::move(photos);
    request->profile = std::move(profile);
    request->photoQuality = photoQuality;
    request->context = services_.rowContext();
    request->keepOriginals = settings_.keepOriginals();
    request->keepCompressedCopies = settings_.keepCompressedCopies();
    request->keepEditsEditable = settings_.keepEditsEditable();
    request->originalsDirectory = settings_.originalsDirectory();
    request->compressedDirectory = settings_.compressedDirectory();
    request->temporaryDirectory = settings_.temporaryDirectory();

    // One worker takes the requests in order: which photos count and which the library must place,
    // in proportion to the photos, then the library's answers (blocking), then the check.
    lookups_.submit([weak = anchor_.weak(), locality = services_.locality, volume = services_.volume, request,
                     includePNG = settings_.includePNG(), includeRAW = settings_.includeRAW(),
                     leftOut = std::move(leftOut)](std::stop_token) {
        if (leftOut) std::erase_if(request->items, leftOut);
        request->items = Enqueuer::eligible(std::move(request->items), includePNG, includeRAW);
        if (request->items.empty()) {
            weak.later([request](PhotoRunChecker&) { request->answer({}); });
            return;
        }
        for (const auto& item : request->items)
            if (item.photo && !PhotoRunCheck::locality(*item.photo, request->keepOriginals))
                request->unknown.push_back(item.photo->id);
        const bool ask = !request->unknown.empty() && request->unknown.size() <= lookupLimit && locality;
        const auto answers = ask ? locality(request->unknown, request->keepOriginals) : std::map<std::string, bool>{};
        auto check = std::make_shared<PhotoRunCheck>(request->check(answers, volume));
        weak.later([request, check](PhotoRunChecker& self) { self.finish(*request, std::move(*check)); });
    });
}

void PhotoRunChecker::finish(Request& request, PhotoRunCheck check) {
    if (check.downloadCount > 0 || check.unknownCount > 0 || !check.shortVolumes().empty()) {
        setPending(PendingPhotoRun{makeUuid(), std::move(request.items), request.profile, request.photoQuality, std::move(check)});
        request.answer({0, true});
        return;
    }
    if (!services_.enqueueNow) return request.answer({});
    services_.enqueueNow(std::move(request.items), request.profile, request.photoQuality,
                         [done = std::move(request.done)](int queued) {
                             if (done) done({queued, false});
                         });
}

void PhotoRunChecker::confirm() {
    if (!pending_) return;
    auto run = std::move(*pending_);
    setPending(std::nullopt);
    // A shortage cannot be confirmed away.
    if (run.check.shortVolumes().empty() && services_.enqueueNow)
        services_.enqueueNow(std::move(run.items), run.profile, run.photoQuality, {});
}

void PhotoRunChecker::dismiss() { setPending(std::nullopt); }

void PhotoRunChecker::setPending(std::optional<PendingPhotoRun> run) {
    pending_ = std::move(run);
    pendingChanged.emit();
}

} // namespace shrinkwell
