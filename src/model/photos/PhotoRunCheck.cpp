/*
 * Adds up what a run must download and how much room it needs, then words the result for the user.
 * One pass over the photos gathers byte totals and the largest single need; these become demands
 * on three folders, which are merged by volume. The title and message are built from the stored
 * result alone, so they need no further look at photos or disks.
 */
#include "model/photos/PhotoRunCheck.h"

#include "model/media/Format.h"

#include <algorithm>

namespace shrinkwell {

namespace {
// Amounts below one byte are shown as a dash.
std::string byteAmount(std::int64_t bytes) { return bytes >= 1 ? Format::byteCount(bytes) : "\u2014"; }
} // namespace

std::int64_t PhotoRunCheck::companionBytes(const PhotoCandidate& photo, bool keepOriginals) {
    return keepOriginals ? photo.originalBytes() - photo.sizeBytes : 0;
}

std::optional<bool> PhotoRunCheck::locality(const PhotoCandidate& photo, bool keepOriginals) {
    if (companionBytes(photo, keepOriginals) <= 0) return photo.isLocal;
    // An unknown location is not equal to false, so it passes on to the originals' location, which
    // may be unknown as well.
    if (photo.isLocal == false) return false;
    return photo.originalsAreLocal;
}

PhotoRunCheck PhotoRunCheck::make(const Request& r) {
    PhotoRunCheck check;
    check.photoCount = static_cast<std::int64_t>(r.photos.size());
    std::int64_t originalsAmount = 0;
    std::int64_t estimatedAmount = 0;
    std::int64_t largestNeed = 0;
    for (const PhotoCandidate& photo : r.photos) {
        const std::int64_t need = photo.sizeBytes + companionBytes(photo, r.keepOriginals);
        const auto local = locality(photo, r.keepOriginals);
        // Unknown photos are counted apart from downloads, so neither figure includes the other.
        if (!local) {
            check.unknownCount += 1;
            check.unknownBytes += need;
        } else if (!*local) {
            check.downloadCount += 1;
            check.downloadBytes += need;
        }
        if (r.keepOriginals) originalsAmount += photo.archivedBytes(r.keepEditsEditable);
        // The estimate is optional; without the function the amount stays 0.
        if (r.estimatedBytes) estimatedAmount += r.estimatedBytes(photo);
        largestNeed = std::max(largestNeed, need);
    }
    // Two photos with a concurrency of 4 give 2. The lower bound of 1 covers an empty list and a
    // concurrency of 0 or less.
    const std::int64_t parallel = std::max<std::int64_t>(1, std::min<std::int64_t>(check.photoCount, r.concurrency));
    // Assumes that all parallel jobs are as large as the largest one: 30,000,000 bytes times 4 is
    // 120,000,000.
    const std::int64_t working = largestNeed * parallel;

    // The temporary folder is given twice the working amount. The compressed folder needs room for
    // all estimated copies if they are kept, otherwise only for the files in progress. The order
    // here sets the order of the volumes.
    const std::pair<const std::filesystem::path*, std::int64_t> demands[] = {
        {&r.originalsDirectory, originalsAmount},
        {&r.compressedDirectory, r.keepCompressedCopies ? estimatedAmount : working},
        {&r.temporaryDirectory, 2 * working},
    };
    for (const auto& [folder, amount] : demands) {
        const VolumeInfo info = r.volume(*folder);
        // Folders on the same volume share one entry, and the reserve is added only when it is
        // created. Demands of 500,000,000, 120,000,000 and 240,000,000 on one volume come to
        // 2,860,000,000 with the reserve.
        auto found = std::find_if(check.volumes.begin(), check.volumes.end(),
                                  [&](const Volume& v) { return v.id == info.id; });
        if (found == check.volumes.end()) {
            check.volumes.push_back({info.id, info.name, reserveBytes, info.availableBytes});
            // The append may move the vector's storage, so the iterator is taken anew.
            found = check.volumes.end() - 1;
        }
        found->neededBytes += amount;
    }
    return check;
}

std::vector<PhotoRunCheck::Volume> PhotoRunCheck::shortVolumes() const {
    std::vector<Volume> result;
    // A volume with unknown free space is not reported as short, nor is one with exactly the
    // needed amount.
    for (const Volume& v : volumes)
        if (v.availableBytes && *v.availableBytes < v.neededBytes) result.push_back(v);
    return result;
}

std::string PhotoRunCheck::title() const {
    // A shortage takes precedence over downloads in the title; the message still describes both.
    if (!shortVolumes().empty()) return "Not enough free space";
    if (downloadCount >= 1) return Format::photos(downloadCount) + " will be downloaded from iCloud";
    return "Some photos may be downloaded from iCloud";
}

std::string PhotoRunCheck::message() const {
    std::vector<std::string> paragraphs;
    if (downloadCount >= 1)
        paragraphs.push_back(Format::photos(downloadCount) + " (" + byteAmount(downloadBytes) + ") " +
                             (downloadCount == 1 ? "is" : "are") +
                             " not on this computer. Pressbloom downloads them one at a time and removes each "
                             "download after the copy is imported.");
    if (unknownCount > 0)
        paragraphs.push_back("For " + Format::photos(unknownCount) + " (" + byteAmount(unknownBytes) +
                             ") the library did not say whether they are on this computer; some of them may be "
                             "downloaded too.");
    bool anyShort = false;
    for (const Volume& v : volumes) {
        // The same test as in shortVolumes; the two must agree, or the title and the marked
        // volumes would contradict each other.
        const bool isShort = v.availableBytes && *v.availableBytes < v.neededBytes;
        anyShort = anyShort || isShort;
        paragraphs.push_back(std::string(isShort ? "\u26A0\uFE0E " : "") + "\u201C" + v.name + "\u201D needs about " +
                             byteAmount(v.neededBytes) + ", " +
                             (v.availableBytes ? byteAmount(*v.availableBytes) : std::string("unknown")) +
                             " available.");
    }
    if (anyShort)
        paragraphs.push_back("Free up space, add fewer photos, or turn off keeping originals or compressed copies in "
                             "Settings.");
    std::string text;
    for (const std::string& p : paragraphs) {
        if (!text.empty()) text += "\n\n";
        text += p;
    }
    return text;
}

} // namespace shrinkwell
