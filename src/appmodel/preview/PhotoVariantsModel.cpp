/*
 * Runs the compression of one photo and keeps its results for the main thread. prepare() submits
 * the encoder to a shared queue, and its output comes back through the anchor to apply(), which
 * fills the variants and the state. loadImage() takes the same path through the decode queue to
 * fill the pictures. discard() raises the generation number, by which work that comes back late is
 * recognised and dropped. Listeners learn of each step through the changed signal.
 */
#include "appmodel/preview/PhotoVariantsModel.h"

#include "runtime/MadePaths.h"
#include "runtime/Uuid.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace shrinkwell {

namespace {

// Folder removals wait for nobody.
TaskPool& cleanupQueue() {
    static TaskPool pool(1, "Pressbloom.preview-cleanup");
    return pool;
}

void removeLater(std::filesystem::path folder) {
    cleanupQueue().submit([folder = std::move(folder)](std::stop_token) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

std::string workFolderName() {
    std::string id = makeUuid().substr(0, 8);
    // The character goes in as unsigned because toupper is undefined for negative values. An id
    // starting "3f2a91bc" gives "preview-3F2A91BC".
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return "preview-" + id;
}

// The pictures of every preview's variants are decoded here, so that no preview waits for a
// decode when it closes: one that cannot stop midway ends here, and its result goes nowhere.
TaskPool& decodeQueue() {
    static TaskPool pool(2, "Pressbloom.preview-decode");
    return pool;
}

} // namespace

TaskPool& PhotoVariantsModel::encodeQueue() {
    static TaskPool pool(1, "Pressbloom.preview-encode");
    return pool;
}

PhotoVariantsModel::PhotoVariantsModel(MainQueue& main, Encoder encoder, Decoder decoder)
    : main_(main), encoder_(std::move(encoder)), decoder_(std::move(decoder)) {}

// The anchor is released first, so that nothing already on its way calls into a dying object. A
// finished run's folder is not removed here: the owner calls discard() for that.
PhotoVariantsModel::~PhotoVariantsModel() {
    anchor_.release();
    if (task_.valid()) task_.cancel();
    for (Task& decode : decodes_) decode.cancel();
}

void PhotoVariantsModel::prepare(const MediaItem& item, const std::filesystem::path& workDirectory,
                                 PhotoResolution resolution, OnMeasured onMeasured) {
    const std::string key = item.source.itemKey();
    // The key also stays after a failure, so trying the same item again, or with another
    // resolution, needs a discard() first.
    if (key_ == key) return;
    discard();
    key_ = key;
    if (item.source.kind != MediaSource::Kind::photos || !item.photo) {
        state_ = State::failed("Not a photo from the library");
        changed();
        return;
    }
    const bool isLive = item.photo->isLive();
    state_ = State::working();
    stillUnchanged_ = isLive;
    directory_ = workDirectory / workFolderName();
    changed();

    // Read after discard() has raised it, so the number belongs to this run alone.
    const std::uint64_t generation = generation_;
    const std::int64_t itemBytes = item.sizeBytes;
    auto weak = anchor_.weak();
    task_ = encodeQueue().submit([weak, encoder = encoder_, item, folder = *directory_, resolution, generation,
                                  itemBytes, isLive, onMeasured = std::move(onMeasured)](std::stop_token stop) {
        std::optional<Output> output;
        try {
            // Noted before the encoder makes it: the output root's Temp may be the user's folder, where
            // only what the program noted is ever cleaned away after a kill.
            MadePaths::noteMade(folder, MadePaths::Kind::folder);
            // A missing encoder ends like a photo that is not on this computer.
            output = encoder ? encoder(item, folder, resolution, stop) : std::nullopt;
        } catch (const std::exception&) {
            output.reset(); // the encoder reports a photo it cannot reach as none
        }
        if (stop.stop_requested()) {
            // Discarded meanwhile: what this run exported after the discard's removal goes too.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            return;
        }
        // The members are touched only in this call on the main thread; the worker uses its own
        // copies.
        weak.later([generation, itemBytes, isLive, output = std::move(output), onMeasured](PhotoVariantsModel& self) {
            self.apply(generation, itemBytes, isLive, output, onMeasured);
        });
    });
}

void PhotoVariantsModel::apply(std::uint64_t generation, std::int64_t itemBytes, bool isLive,
                               std::optional<Output> output, const OnMeasured& onMeasured) {
    // A run may finish just before it is cancelled. If it started under generation 5 and a discard
    // made it 6, its result is dropped here instead of landing on the next photo.
    if (generation != generation_) return;
    if (!output) {
        state_ = State::notLocal();
        changed();
        return;
    }
    if (isLive) {
        // The still's share is what the video leaves of the item: 5,000,000 bytes with a video of
        // 3,000,000 leave 2,000,000, so a video compressed to 1,200,000 gives a variant of
        // 3,200,000. An unknown item size counts the still as 0, not as a negative number.
        const std::int64_t stillBytes = std::max<std::int64_t>(0, itemBytes - output->sourceBytes);
        originalBytes_ = itemBytes > 0 ? itemBytes : output->sourceBytes;
        variants_.clear();
        for (const auto& [quality, variant] : output->outputs)
            variants_[quality] = {stillBytes + variant.bytes, std::nullopt, variant.videoFile};
        originalFile_ = output->sourceFile;
        originalVideoFile_ = output->videoFile;
    } else {
        originalBytes_ = output->sourceBytes;
        variants_ = output->outputs;
        originalFile_ = output->sourceFile;
    }
    // Reports the encoder's own figures, so a Live Photo's are those of its video without the
    // still.
    if (onMeasured)
        for (const auto& [quality, variant] : output->outputs) onMeasured(quality, output->sourceBytes, variant.bytes);
    state_ = variants_.empty() ? State::failed("This photo could not be compressed") : State::ready();
    changed();
}

void PhotoVariantsModel::discard() {
    if (task_.valid()) task_.cancel();
    task_ = {};
    // The list is emptied before the tasks are cancelled. Cancelled decodes may still be running,
    // but they no longer deliver a picture.
    for (Task& decode : std::exchange(decodes_, {})) decode.cancel();
    key_.reset();
    ++generation_;
    state_ = State::idle();
    variants_.clear();
    images_.clear();
    decoding_.clear();
    originalBytes_ = 0;
    stillUnchanged_ = false;
    originalFile_.reset();
    originalVideoFile_.reset();
    // The path is taken out of the member first, so a second discard() has no folder left to
    // remove.
    if (directory_) removeLater(*std::exchange(directory_, std::nullopt));
    changed();
}

// Asks for one picture at most once at a time. A decode that fails leaves no entry behind, so a
// later call tries again. A Live Photo's variants have no still file and end at the second check.
void PhotoVariantsModel::loadImage(PhotoQuality quality) {
    if (images_.contains(quality) || decoding_.contains(quality)) return;
    const auto found = variants_.find(quality);
    if (found == variants_.end() || !found->second.file || !decoder_) return;
    const std::uint64_t generation = generation_;
    decoding_.insert(quality);
    changed();
    auto weak = anchor_.weak();
    // The file path is copied, since a discard may clear the variants while the worker still
    // reads.
    auto decode = [weak, decoder = decoder_, file = *found->second.file, quality, generation](std::stop_token stop) {
        std::optional<Bitmap> image;
        try {
            image = decoder(file, stop);
        } catch (const std::exception&) {
            image.reset();
        }
        // Discarded, or its preview is gone: the picture goes nowhere.
        if (stop.stop_requested()) return;
        // Shared, so that handing the picture to the main thread and on to the views copies no
        // pixels.
        auto picture = image ? std::make_shared<const Bitmap>(std::move(*image)) : Picture();
        weak.later([quality, generation, picture](PhotoVariantsModel& self) {
            if (generation != self.generation_) return;
            self.decoding_.erase(quality);
            if (picture) self.images_[quality] = picture;
            self.changed();
        });
    };
    decodes_.push_back(decodeQueue().submit(std::move(decode)));
}

// The wanted quality is queued first so that it is decoded ahead of the others. With none given,
// the comparison below holds for all three qualities.
void PhotoVariantsModel::loadImages(std::optional<PhotoQuality> first) {
    if (first) loadImage(*first);
    for (const PhotoQuality quality : qualities)
        if (quality != first) loadImage(quality);
}

} // namespace shrinkwell
