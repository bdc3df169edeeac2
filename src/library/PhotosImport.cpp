/*
 * Plans how a compressed copy enters the library, names it, and checks what the library made of
 * it. decide turns a Source into either a Skip or a Plan; after the import, verify takes that Plan
 * with the same Source and the Imported facts and returns a sentence for each difference it finds.
 * The issue helpers each return one sentence or nothing, which verify gathers. Nothing here calls
 * the library, so the caller performs the import and reads the copy back in between.
 */
#include "library/PhotosImport.h"

#include "model/photos/PhotoDownscale.h"
#include "platform/photos/AssetCollection.h"
#include "runtime/Numbers.h"
#include "runtime/Paths.h"
#include "runtime/Text.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace shrinkwell::PhotosImport {

namespace {

constexpr std::uint64_t actionModeBit = photos::Subtype::actionMode;

// The names of subtype bits in the order texts list them.
const std::pair<std::uint64_t, const char*> subtypeNames[] = {
    {0x1, "panorama"},           {0x2, "HDR"},          {0x4, "screenshot"},         {0x8, "Live Photo"},
    {0x10, "depth effect"},      {0x10000, "streamed"}, {0x20000, "high frame rate"}, {0x40000, "time-lapse"},
    {0x80000, "screen recording"}, {0x200000, "cinematic"}, {0x400000, "Action Mode"}, {0x400, "spatial"},
};

std::string quotedTitle(const std::string& title) { return "\u201C" + title + "\u201D"; }

std::string notCopiedSentence(const Album& album) {
    // A regular album gets here only when it does not accept new items; decide plans the others.
    switch (album.kind) {
    case Album::Kind::regular: return "Not copied: album " + quotedTitle(album.title) + " does not accept new items.";
    case Album::Kind::shared:
        return "Not copied: shared album " + quotedTitle(album.title) + " \u2014 PhotoKit does not add items to shared albums.";
    case Album::Kind::smart: return "Not copied: smart album " + quotedTitle(album.title) + " \u2014 the library fills it on its own.";
    case Album::Kind::other: return "Not copied: album " + quotedTitle(album.title) + " is managed by the library or another app.";
    }
    return {};
}

// Treats two spellings of one format as equal, so "JPG" and "jpeg" match, as do "heif" and "HEIC".
// Other extensions match apart from case only.
std::string extensionFamily(const std::string& extension) {
    std::string family = asciiLowercased(extension);
    if (family == "jpg") return "jpeg";
    if (family == "heif") return "heic";
    return family;
}

std::string pixelSize(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "\u00D7" + std::to_string(height);
}

// Photos are judged by pixel size and everything else by duration alone; a video's pixel size is
// not compared.
std::optional<std::string> sizeOrDurationIssue(const Source& source, const Imported& imported, Seconds tolerance) {
    if (source.isPhoto) {
        const PixelSize original{source.pixelWidth, source.pixelHeight}, stored{imported.pixelWidth, imported.pixelHeight};
        // A smaller photo is accepted when it is a proportional reduction, since a copy may be
        // downscaled on purpose.
        if (stored == original || PhotoDownscale::isProportionalReduction(original, stored)) return std::nullopt;
        return "Imported copy: size is " + pixelSize(imported.pixelWidth, imported.pixelHeight) + " instead of " +
               pixelSize(source.pixelWidth, source.pixelHeight) + ".";
    }
    const Seconds difference = std::chrono::abs(source.duration - imported.duration);
    // A difference equal to the tolerance passes: with 0.5 s, durations of 10.0 and 10.5 s are
    // accepted.
    if (!(difference > tolerance)) return std::nullopt;
    return "Imported copy: duration differs from the original by " + fixedDecimal(difference.count(), 2) + " s (" +
           fixedDecimal(imported.duration.count(), 2) + " vs " + fixedDecimal(source.duration.count(), 2) + ").";
}

std::optional<std::string> dateIssue(const Plan& plan, const Imported& imported) {
    if (!plan.creationDate) return std::nullopt;
    // A planned date that the library lacks skips this block and is reported below as "missing".
    if (imported.creationDate) {
        const double apart = std::chrono::duration<double>(*imported.creationDate - *plan.creationDate).count();
        // One second either way is allowed: 12:00:01.0 passes for 12:00:00.0, while 12:00:01.5 is
        // reported.
        if (std::fabs(apart) <= 1.0) return std::nullopt;
    }
    const std::string stored = imported.creationDate ? iso8601(*imported.creationDate) : "missing";
    return "Imported copy: creation date is " + stored + " instead of " + iso8601(*plan.creationDate) + ".";
}

std::optional<std::string> locationIssue(const Plan& plan, const Imported& imported) {
    if (!plan.location) return std::nullopt;
    if (!imported.location) return "Imported copy: location was not kept.";
    // Latitude and longitude are compared separately. 0.0001 degrees is about 11 m of latitude,
    // which leaves room for rounding.
    if (std::fabs(imported.location->latitude - plan.location->latitude) > 0.0001 ||
        std::fabs(imported.location->longitude - plan.location->longitude) > 0.0001)
        return "Imported copy: location differs from the original.";
    return std::nullopt;
}

} // namespace

// The regular and shared subtypes are tested by value first; of the rest, 200 and above are smart
// and lower ones are other.
Album::Kind Album::kindOf(int subtype) {
    if (subtype == photos::AlbumSubtype::regular) return Kind::regular;
    if (subtype == 100 || subtype == photos::AlbumSubtype::cloudShared) return Kind::shared;
    return subtype >= 200 ? Kind::smart : Kind::other;
}

Decision decide(const Source& source, bool copyAlbums, const std::optional<PreviousImport>& previous) {
    // Only a copy that is still in the library prevents a new import; one that has since gone is
    // planned afresh.
    if (previous && previous->isInLibrary)
        return Skip{"Not imported again: a copy of this clip is already in the library (imported earlier by Pressbloom).", previous->identifier};
    // The Favorite mark follows copyAlbums, while the hidden state, rating and time zone are taken
    // over regardless. verify compares the copy with these values, so a change here also changes
    // what it expects.
    Plan plan{.originalFilename = source.filename,
              .creationDate = source.creationDate,
              .location = source.location,
              .isFavorite = copyAlbums && source.isFavorite,
              .isHidden = source.isHidden,
              .rating = source.rating,
              .timeZoneOffset = source.timeZoneOffset};
    if (copyAlbums) {
        for (const auto& album : source.albums) {
            // Each album ends up either in plan.albums or as a sentence in notCopied, so none is
            // dropped silently.
            if (album.kind == Album::Kind::regular && album.canAddContent) plan.albums.push_back(album);
            else plan.notCopied.push_back(notCopiedSentence(album));
        }
    } else if (!source.albums.empty()) {
        plan.notCopied.push_back("Not copied: albums and Favorites \u2014 \u201CCopy albums and Favorites\u201D is off in Settings.");
    }
    return plan;
}

// "IMG_1.MOV" with "mp4" gives "IMG_1.mp4". An empty original name stays empty instead of becoming
// a bare extension.
std::string copyFilename(const std::string& original, const std::string& copyExtension) {
    if (original.empty()) return original;
    std::string stem = Paths::stem(original);
    if (stem.empty()) stem = original;
    return stem + "." + copyExtension;
}

// A Live pair keeps its name unchanged, case included, when the format stays the same:
// "IMG_1.heic" with "heic" stays as it is. With "jpg" it becomes "IMG_1.JPG". Outside a pair the
// extension is always replaced and upper-cased.
std::string livePhotoAwareFilename(const std::string& original, const std::string& copyExtension, bool isLivePair) {
    if (isLivePair) {
        if (copyExtension.empty()) return original;
        if (extensionFamily(Paths::extension(original)) == extensionFamily(copyExtension)) return original;
    }
    return copyFilename(original, asciiUppercased(copyExtension));
}

std::string describeOffset(std::int64_t secondsEast) {
    const char* sign = secondsEast >= 0 ? "+" : "\u2212";
    // The magnitude of the most negative offset does not fit; no time zone comes near it anyway.
    const std::uint64_t magnitude = secondsEast >= 0 ? std::uint64_t(secondsEast) : 0 - std::uint64_t(secondsEast);
    // The minutes are the total minutes modulo 60: 19800 s is 5 h and 330 % 60 = 30, giving
    // "UTC+5:30". Whole hours leave the minutes out, so 7200 gives "UTC+2". Leftover seconds are
    // dropped.
    const std::uint64_t hours = magnitude / 3600, minutes = magnitude / 60 % 60;
    if (minutes == 0) return "UTC" + std::string(sign) + std::to_string(hours);
    char text[64];
    std::snprintf(text, sizeof text, "UTC%s%llu:%02llu", sign, static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(minutes));
    return text;
}

std::string describeSubtypes(std::uint64_t subtypes) {
    std::vector<std::string> items;
    for (const auto& [bit, name] : subtypeNames) {
        if (!(subtypes & bit)) continue;
        items.push_back(name);
        // Clearing each named bit leaves only the unnamed ones, which are added as one hexadecimal
        // number: 0x100009 gives "panorama, Live Photo, 0x100000".
        subtypes &= ~bit;
    }
    if (subtypes) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(subtypes));
        items.push_back(text);
    }
    return joined(items, ", ");
}

// Date, location, marks, rating and albums are checked against the plan, which holds what the copy
// was meant to get. Size, duration and media subtypes are checked against the source.
std::vector<std::string> verify(const Plan& plan, const Source& source, const Imported& imported, Seconds durationTolerance) {
    std::vector<std::string> issues;
    // Takes an optional so that a helper's result can be passed straight in; an absent one adds
    // nothing.
    auto add = [&](std::optional<std::string> issue) {
        if (issue) issues.push_back(std::move(*issue));
    };
    add(sizeOrDurationIssue(source, imported, durationTolerance));
    add(dateIssue(plan, imported));
    add(locationIssue(plan, imported));
    if (plan.isFavorite != imported.isFavorite)
        add(plan.isFavorite ? "Imported copy: not marked as Favorite." : "Imported copy: marked as Favorite although the original is not.");
    if (plan.isHidden != imported.isHidden)
        add(plan.isHidden ? "Imported copy: not hidden." : "Imported copy: hidden although the original is not.");
    // Compared only when both offsets are known, so a library that records none causes no issue.
    if (plan.timeZoneOffset && imported.timeZoneOffset && *plan.timeZoneOffset != *imported.timeZoneOffset)
        add("Imported copy: time zone is " + describeOffset(*imported.timeZoneOffset) + " instead of " +
            describeOffset(*plan.timeZoneOffset) + ", so the library shows a different time of day.");
    if (plan.rating != imported.rating)
        add("Imported copy: rating is " + std::to_string(imported.rating) + " stars instead of " + std::to_string(plan.rating) + ".");
    // Only planned albums are looked for; extra albums on the copy are not reported.
    for (const auto& album : plan.albums)
        if (!imported.albumIdentifiers.count(album.identifier)) add("Imported copy: not in album " + quotedTitle(album.title) + ".");
    // Losing Action Mode is reported by the job itself and does not fail the check.
    const std::uint64_t lost = source.mediaSubtypes & ~imported.mediaSubtypes & ~actionModeBit;
    // Only losses count, not subtypes the copy gained: a source with 0x9 and a copy with 0x1 leave
    // 0x8, reported as "Live Photo".
    if (lost) add("Imported copy: media subtypes " + describeSubtypes(lost) + " were lost.");
    return issues;
}

std::optional<std::string> pairedVideoIssue(std::int64_t sent, std::optional<std::int64_t> stored) {
    if (!stored) return "Imported copy: the library did not keep the Live Photo video.";
    // A stored size of -1 means unknown and passes, whereas an absent size means that there is no
    // video at all.
    if (*stored == sent || *stored == -1) return std::nullopt;
    return "Imported copy: the library stored a " + std::to_string(*stored) + "-byte Live Photo video instead of the compressed " +
           std::to_string(sent) + "-byte one.";
}

} // namespace shrinkwell::PhotosImport
