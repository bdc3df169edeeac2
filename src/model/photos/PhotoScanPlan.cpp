/*
 * Decides, photo by photo, how much of the previous scan can stand in for reading the library
 * again. Each stub passes a fixed series of tests in reconcile: small HEICs are dropped, then a
 * matching earlier candidate is copied, then an unchanged set-aside photo is carried over, and
 * what remains becomes a placeholder that is also queued as pending. The small helpers supply the
 * tests, and none of them changes its input.
 */
#include "model/photos/PhotoScanPlan.h"

#include <chrono>
#include <unordered_map>

namespace shrinkwell::PhotoScanPlan {

namespace {
constexpr std::int64_t smallHeicPixels = 20'000'000;

// Whether the candidate still holds every fact that the lists and jobs read without asking the
// library again.
bool isComplete(const PhotoCandidate& c) {
    // A non-Live RAW pair needs the size of its companion as well as its alternate; a Live one is
    // let through here without that size and judged by the Live rules below.
    if (c.hasRAWPair) {
        if (!c.alternate) return false;
        if (!c.isLive() && !c.originalCompanionBytes) return false;
    }
    if (c.isLive()) {
        if (!c.pairedVideoBytes) return false;
        if (c.isEdited) {
            if (!c.liveEdit) return false;
            if (*c.liveEdit == LiveEdit::still && !c.originalCompanionBytes) return false;
        }
    }
    return true;
}
} // namespace

bool isSmallHeic(const PhotoStub& stub) {
    if (stub.isLive() || photoFormatFromUti(stub.uniformTypeIdentifier) != PhotoFormat::heic) return false;
    // 128 bits: a nonsense size from the library must not overflow into a small one.
    return static_cast<__int128>(stub.pixelWidth) * stub.pixelHeight < smallHeicPixels;
}

bool sameModification(const std::optional<TimePoint>& a, const std::optional<TimePoint>& b) {
    // One missing date against a present one counts as a change. With both present, the smaller is
    // subtracted from the larger, so order does not matter: 10.0 s and 10.9 s match, 10.0 s and
    // 11.0 s do not.
    if (!a || !b) return !a && !b;
    const auto difference = *a > *b ? *a - *b : *b - *a;
    return difference < std::chrono::seconds(1);
}

double setAsideStamp(const std::optional<TimePoint>& modificationDate) {
    if (!modificationDate) return 0;
    return std::chrono::duration<double>(modificationDate->time_since_epoch()).count();
}

Reconciled reconcile(const std::vector<PhotoStub>& stubs, const std::vector<PhotoCandidate>& previous,
                     const SetAside& skipped) {
    // The map points into `previous`, which must stay unmodified until the loop ends. Placeholders
    // are left out, so a photo still unresolved last time is queued again.
    std::unordered_map<std::string, const PhotoCandidate*> reusable;
    reusable.reserve(previous.size());
    for (const PhotoCandidate& c : previous)
        if (!c.pendingPlaceholder()) reusable[c.id] = &c; // a later duplicate wins

    Reconciled result;
    std::vector<PhotoCandidate> candidates;
    candidates.reserve(stubs.size());
    for (const PhotoStub& stub : stubs) {
        if (isSmallHeic(stub)) continue;

        if (auto found = reusable.find(stub.id); found != reusable.end()) {
            const PhotoCandidate& c = *found->second;
            if (sameModification(stub.modificationDate, c.modificationDate) && isComplete(c) &&
                c.isLive() == stub.isLive()) {
                PhotoCandidate kept = c;
                // A value found by the fresh scan replaces the earlier one; otherwise the copy
                // keeps what it had.
                if (stub.hasGainMap) kept.hasGainMap = stub.hasGainMap;
                candidates.push_back(std::move(kept));
                continue;
            }
        }

        // Live photos skip this test, so an old set-aside entry does not hold them back. Entries
        // that are not copied here, such as those of photos gone from the scan, drop out of the
        // new map.
        if (!stub.isLive()) {
            auto entry = skipped.find(stub.id);
            if (entry != skipped.end() && entry->second == setAsideStamp(stub.modificationDate)) {
                result.skipped.insert(*entry);
                continue;
            }
        }

        candidates.push_back(PhotoCandidate::pending(stub));
        result.pending.push_back(stub);
    }
    result.index = PhotoIndex(std::move(candidates));
    return result;
}

} // namespace shrinkwell::PhotoScanPlan
