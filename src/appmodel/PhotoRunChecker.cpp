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
    std::filesystem::path originalsDirectory;
    std::filesystem::path compressedDirectory;
    std::filesystem::path temporaryDirectory;
    Enqueuer::Done done;

    void answer(EnqueueOutcome outcome) const {
        if (done) done(outcome);
    }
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

void PhotoRunChecker::check(std::vector<MediaItem> photos, std::optional<EncodingProfile> profile,
                            std::optional<PhotoQuality> photoQuality, Enqueuer::Done done) {
    auto request = std::make_shared<Request>();
    request->done = std::move(done);
    request->items = Enqueuer::eligible(photos, settings_.includePNG(), settings_.includeRAW());
    if (request->items.empty()) {
        anchor_.later([request](PhotoRunChecker&) { request->answer({}); });
        return;
    }
    request->profile = std::move(profile);
    request->photoQuality = photoQuality;
    request->context = services_.rowContext();
    request->keepOriginals = settings_.keepOriginals();
    for (const auto& item : request->items)
        if (item.photo && !PhotoRunCheck::locality(*item.photo, request->keepOriginals))
            request->unknown.push_back(item.photo->id);
    request->keepCompressedCopies = settings_.keepCompressedCopies();
    request->originalsDirectory = settings_.originalsDirectory();
    request->compressedDirectory = settings_.compressedDirectory();
    request->temporaryDirectory = settings_.temporaryDirectory();

    anchor_.later([request](PhotoRunChecker& self) { self.lookUp(request); });
}

void PhotoRunChecker::lookUp(std::shared_ptr<Request> request) {
    if (request->unknown.empty() || request->unknown.size() > lookupLimit || !services_.locality) {
        finish(*request, {});
        return;
    }
    lookups_.submit([weak = anchor_.weak(), locality = services_.locality, request](std::stop_token) {
        auto answers = locality(request->unknown, request->keepOriginals);
        weak.later([request, answers = std::move(answers)](PhotoRunChecker& self) { self.finish(*request, answers); });
    });
}

void PhotoRunChecker::finish(Request& request, const std::map<std::string, bool>& answers) {
    std::vector<PhotoCandidate> photos;
    for (const auto& item : request.items)
        if (item.photo) photos.push_back(placed(*item.photo, answers, request.keepOriginals));

    // The copies are estimated at the quality the request asks for, which may not be the settings'.
    const PhotoQuality quality = request.photoQuality.value_or(request.context.photoQuality);
    const MediaRowBuilder rows(request.context);
    auto estimatedBytes = [&](const PhotoCandidate& photo) -> std::int64_t {
        auto estimate = rows.photoEstimate(MediaItem(photo), photo, quality);
        if (estimate.measured) return estimate.measured->estimatedBytes;
        return estimate.rough.value_or(photo.sizeBytes);
    };
    const PhotoRunCheck check = PhotoRunCheck::make({photos, estimatedBytes, request.keepOriginals,
                                                     request.keepCompressedCopies, request.originalsDirectory,
                                                     request.compressedDirectory, request.temporaryDirectory,
                                                     concurrency, services_.volume});

    if (check.downloadCount > 0 || check.unknownCount > 0 || !check.shortVolumes().empty()) {
        setPending(PendingPhotoRun{makeUuid(), request.items, request.profile, request.photoQuality, check});
        request.answer({0, true});
        return;
    }
    const int queued = services_.enqueueNow ? services_.enqueueNow(request.items, request.profile, request.photoQuality) : 0;
    request.answer({queued, false});
}

void PhotoRunChecker::confirm() {
    if (!pending_) return;
    auto run = std::move(*pending_);
    setPending(std::nullopt);
    // A shortage cannot be confirmed away.
    if (run.check.shortVolumes().empty() && services_.enqueueNow)
        services_.enqueueNow(run.items, run.profile, run.photoQuality);
}

void PhotoRunChecker::dismiss() { setPending(std::nullopt); }

void PhotoRunChecker::setPending(std::optional<PendingPhotoRun> run) {
    pending_ = std::move(run);
    pendingChanged.emit();
}

} // namespace shrinkwell
