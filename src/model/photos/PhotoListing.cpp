// Which photos are shown, which can be compressed under the user's switches, and their badges.
#include "model/photos/PhotoCandidate.h"
#include "model/settings/OriginalsHandling.h"

namespace shrinkwell {

namespace {
// In bytes. The comparison is strict, so a file of exactly 200,000 bytes is listed.
constexpr std::int64_t leastListedBytes = 200'000;
// Smaller HEIC files would save too little to be worth listing.
constexpr std::int64_t leastListedHeicBytes = 4'000'000;

// Has no closing full stop because its users continue the sentence differently, one of them with a
// semicolon.
const char* const turnOnRawHint = "Turn on \u201CConvert RAW to HEIC\u201D in Settings \u2192 Photos to compress it";
} // namespace

// The size limits apply only to photos that none of the earlier rules let through. At 3,000,000
// bytes a plain JPEG is listed and a plain HEIC is not, while a Live Photo is listed at any size.
bool PhotoCandidate::isListed() const {
    if (pendingPlaceholder()) return true;
    if (isLive()) return true;
    const PhotoFormat own = format();
    // The bare flag is enough here, so a flagged photo is listed even when isRAWPair finds no RAW
    // file in either half.
    if (own == PhotoFormat::raw || hasRAWPair) return true;
    if (sizeBytes < leastListedBytes) return false;
    if (own == PhotoFormat::heic && sizeBytes < leastListedHeicBytes) return false;
    return true;
}

// The flag is believed on its own only while the alternate is unknown. Once there is one, either
// half must be RAW: a JPEG with a HEIC alternate is no RAW pair.
bool PhotoCandidate::isRAWPair() const {
    if (!hasRAWPair) return false;
    return !alternate || format() == PhotoFormat::raw || alternate->format() == PhotoFormat::raw;
}

bool PhotoCandidate::isRAW() const { return format() == PhotoFormat::raw || isRAWPair(); }

std::optional<RAWKind> PhotoCandidate::rawKind() const {
    // The pair is tested first because its main file may itself be RAW and would otherwise be
    // reported as a single.
    if (isRAWPair()) return RAWKind::pair;
    if (format() == PhotoFormat::raw) return pendingPlaceholder() ? RAWKind::pendingSingle : RAWKind::single;
    return std::nullopt;
}

// Names the half that is not RAW. If the main file is RAW, the alternate's format is used, so RAW
// with a HEIC alternate gives "RAW + HEIC". JPEG is the answer when there is no alternate and for
// formats without a title of their own.
std::string PhotoCandidate::rawPairTitle() const {
    PhotoFormat other = format();
    if (other == PhotoFormat::raw) {
        if (!alternate) return "RAW + JPEG";
        other = alternate->format();
    }
    if (other == PhotoFormat::heic) return "RAW + HEIC";
    if (other == PhotoFormat::tiff) return "RAW + TIFF";
    return "RAW + JPEG";
}

std::vector<RAWPairPart> PhotoCandidate::rawPairParts() const {
    if (!isRAWPair()) return {};
    const PhotoFormat own = format();
    std::optional<std::int64_t> ownSize;
    // For an edited photo sizeBytes is not used as the size of the main original. That size is
    // what remains of the companion bytes after the alternate: 30,000,000 less 25,000,000 leaves
    // 5,000,000. Without companion bytes it stays unknown.
    if (isEdited) {
        if (originalCompanionBytes) ownSize = *originalCompanionBytes - (alternate ? alternate->sizeBytes : 0);
    } else {
        ownSize = sizeBytes;
    }
    // A placeholder's size is not reported, whichever branch above supplied it.
    if (pendingPlaceholder()) ownSize.reset();

    RAWPairPart primary{filename, own, ownSize, true};
    RAWPairPart second;
    if (alternate) {
        second = {alternate->filename, alternate->format(), alternate->sizeBytes, false};
    } else {
        // Without an alternate the second half is inferred as the opposite of the first: JPEG
        // beside RAW, RAW beside anything else. Its file name stays empty.
        second.format = own == PhotoFormat::raw ? PhotoFormat::jpeg : PhotoFormat::raw;
        // For an edited photo the companion bytes also cover the main original, so they cannot be
        // given to the second half alone.
        if (!isEdited) second.sizeBytes = originalCompanionBytes;
    }
    // The RAW half comes last when the main file is RAW; the flag in each part still tells which
    // one is the main file.
    if (own == PhotoFormat::raw) return {second, primary};
    return {primary, second};
}

std::string PhotoCandidate::rawPairCopyText() const {
    return isLive() ? "its still as it was with the compressed video, without the RAW file"
                    : "a single HEIC of the photo as the library shows it";
}

std::string PhotoCandidate::leftOutFile() const {
    // A missing alternate and one with an empty name both get the general wording, so the sentence
    // built around it stays readable.
    return alternate && !alternate->filename.empty() ? alternate->filename : "the pair\u2019s second file";
}

// The first rule that applies decides, in the order RAW pair, Live Photo, RAW, format. With the
// RAW switch on, a Live Photo that is also a pair passes the first rule and must still meet the
// Live Photo conditions.
PhotoEligibility PhotoCandidate::eligibility(bool includePNG, bool includeRAW) const {
    // A Live Photo's copy is its still and its video: the RAW file of a Live Photo that is also a RAW
    // pair would leave the library with the original, so the pair stays whole as any RAW pair does.
    if (isRAWPair() && !includeRAW)
        return PhotoEligibility::kept(rawPairTitle() + " \u2014 kept as is. " + turnOnRawHint + ".");
    if (isLive()) {
        if (isEdited && liveEdit == LiveEdit::notRendered)
            return PhotoEligibility::kept("Edited Live Photo \u2014 kept as is: the library has no edited video for it yet.");
        // An absent edit state means it has not been determined, which is kept apart from an edit
        // known to have no rendered video. Unedited Live Photos skip both checks.
        if (isEdited && !liveEdit)
            return PhotoEligibility::kept("Edited Live Photo \u2014 rescan the library to see whether it can be compressed.");
        return PhotoEligibility::eligible();
    }
    if (isRAW()) {
        // Only single RAW files can be turned down here, since a pair with the switch off has
        // already returned.
        if (!includeRAW)
            return PhotoEligibility::kept(std::string("RAW \u2014 kept as is. ") + turnOnRawHint +
                                          "; the copy loses what RAW is for.");
        return PhotoEligibility::eligible();
    }
    switch (format()) {
    case PhotoFormat::jpeg:
    case PhotoFormat::heic:
    case PhotoFormat::tiff:
    case PhotoFormat::gif:
        // An animated GIF is turned away later by the encoder, which refuses images of several frames.
        return PhotoEligibility::eligible();
    case PhotoFormat::png:
        if (includePNG) return PhotoEligibility::eligible();
        return PhotoEligibility::kept("PNG and screenshots are kept as is. Turn on \u201CInclude screenshots and "
                                      "PNG\u201D in Settings \u2192 Photos.");
    // RAW has returned above, so this is for `other`. The identifier is named when there is one,
    // to tell the user which format was kept.
    default:
        if (uniformTypeIdentifier.empty()) return PhotoEligibility::kept("This format is kept as is.");
        return PhotoEligibility::kept(uniformTypeIdentifier + " is kept as is.");
    }
}

// Tags are added in a fixed order, and the switches only choose between the kept and the converted
// form of a RAW tag and whether PNG is marked.
std::vector<PhotoTag> PhotoCandidate::tags(bool includePNG, bool includeRAW) const {
    std::vector<PhotoTag> out;
    if (isLive()) out.push_back(PhotoTag::live);
    // A pair also satisfies isRAW, so it has to be tested first; a photo gets at most one RAW tag.
    if (isRAWPair()) out.push_back(includeRAW ? PhotoTag::rawPairConverted : PhotoTag::rawPair);
    else if (isRAW()) out.push_back(includeRAW ? PhotoTag::rawConverted : PhotoTag::raw);
    const PhotoFormat own = format();
    if (own == PhotoFormat::gif) out.push_back(PhotoTag::animated);
    if (own == PhotoFormat::png && !includePNG) out.push_back(PhotoTag::pngOff);
    // A known gain map takes precedence over the library's HDR flag, so only one of the two HDR
    // tags is given. An unknown gain map counts as none.
    if (hasGainMap.value_or(false)) out.push_back(PhotoTag::hdr);
    else if (mediaSubtypes & PhotoSubtype::hdrPhoto) out.push_back(PhotoTag::hdrMerged);
    if (mediaSubtypes & PhotoSubtype::depthEffect) out.push_back(PhotoTag::portrait);
    if (isEdited) out.push_back(PhotoTag::edited);
    return out;
}

// The kept and converted forms share one text, so a badge alone does not show the state of the
// switch. Only the pair's text depends on the photo.
std::string badge(PhotoTag tag, const PhotoCandidate& photo) {
    switch (tag) {
    case PhotoTag::live: return "Live Photo";
    case PhotoTag::raw:
    case PhotoTag::rawConverted: return "RAW";
    case PhotoTag::rawPair:
    case PhotoTag::rawPairConverted: return photo.rawPairTitle();
    case PhotoTag::animated: return "GIF";
    case PhotoTag::pngOff: return "PNG";
    case PhotoTag::hdr:
    case PhotoTag::hdrMerged: return "HDR";
    case PhotoTag::portrait: return "Portrait";
    case PhotoTag::edited: return "Edited";
    }
    return {};
}

std::string help(PhotoTag tag, const PhotoCandidate& photo, const OriginalsHandling& originals) {
    switch (tag) {
    case PhotoTag::live:
        return "Live Photo \u2014 the video is compressed, the photo stays as it is, and the copy stays live";
    case PhotoTag::raw: return "RAW without a JPEG \u2014 kept as is";
    case PhotoTag::rawConverted:
        return "RAW \u2014 converted to HEIC: white balance and shadow detail can no longer be adjusted in the "
               "copy. The RAW file is kept in the Originals folder if \u201COriginals from the library\u201D is on in "
               "Settings \u2192 Storage.";
    case PhotoTag::rawPair:
        return std::string("RAW + JPEG \u2014 one item in the library with two files. Kept as is. ") + turnOnRawHint + ".";
    case PhotoTag::rawPairConverted:
        // A Live Photo adds its video to the two files of the pair, hence three. The closing
        // sentence depends on whether originals are kept; if not, it names the file that will be
        // left out.
        return std::string(photo.isLive() ? "RAW + JPEG \u2014 one Live Photo in the library with three files. "
                                          : "RAW + JPEG \u2014 one item in the library with two files. ") +
               "The copy is " + photo.rawPairCopyText() + ". " +
               (originals.keepOriginals ? std::string(photo.isLive() ? "All three files" : "Both files") +
                                              " are kept in the Originals folder if \u201COriginals from the library\u201D "
                                              "is on in Settings \u2192 Storage."
                                        : originals.leftOutText(photo.leftOutFile()));
    case PhotoTag::animated:
        return "GIF \u2014 a still GIF becomes HEIC; an animated one is kept as is, because the library would no "
               "longer play it";
    case PhotoTag::pngOff:
        return "PNG \u2014 turn on \u201CInclude screenshots and PNG\u201D in Settings \u2192 Photos to compress it";
    case PhotoTag::hdr: return "HDR \u2014 the gain map is carried over, the copy stays HDR";
    case PhotoTag::hdrMerged:
        return "HDR from an older iPhone \u2014 several exposures merged into an ordinary photo. There is no gain "
               "map, so nothing extra to carry over.";
    case PhotoTag::portrait: return "Portrait \u2014 depth and mattes are carried over";
    case PhotoTag::edited:
        return "Edited \u2014 with \u201CKeep edits editable\u201D on in Settings \u2192 Photos, the copy gets the "
               "same edits and they can still be changed or reverted in the library. With it off, or if the original "
               "is RAW, the edits are baked in.";
    }
    return {};
}

// These are the tags that tags() gives while the matching switch is off.
bool isKept(PhotoTag tag) {
    return tag == PhotoTag::raw || tag == PhotoTag::rawPair || tag == PhotoTag::pngOff;
}

// These photos may be compressed, but with a loss or a condition to explain. No tag is both kept
// and a caveat; Live, HDR, portrait and edited are neither.
bool isCaveat(PhotoTag tag) {
    return tag == PhotoTag::rawConverted || tag == PhotoTag::rawPairConverted || tag == PhotoTag::animated;
}

} // namespace shrinkwell
