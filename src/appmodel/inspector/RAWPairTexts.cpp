/*
 * Words the card of a photo that comes with a RAW file: a short kind and a name for each file, and
 * what compressing does to the set.
 */
#include "appmodel/inspector/RAWPairTexts.h"

#include "runtime/Text.h"

#include <filesystem>

namespace shrinkwell::RAWPairTexts {

std::string fileKind(const RAWPairPart& part) {
    std::string extension = std::filesystem::path(part.filename).extension().string();
    // extension() keeps the dot, so a size above 1 rules out both no extension and a bare dot:
    // "IMG_1.dng" gives ".dng" and then "DNG".
    if (extension.size() > 1) return asciiUppercased(extension.substr(1));
    return displayName(part.format);
}

std::string info(const PhotoCandidate& photo, bool includeRAW, const OriginalsHandling& originals) {
    const bool live = photo.isLive();
    std::string text = live ? "One Live Photo in the library with three files: its still, its video and its RAW, shot together. "
                            : "One item in the library with two files: the photo and its RAW, shot together. ";
    // A pair that is not converted produces no copy, so the text ends here and the handling of
    // originals is not mentioned.
    if (!includeRAW) return text + "Kept as is. Turn on \u201CConvert RAW to HEIC\u201D in Settings \u2192 Photos to compress it.";
    text += "When compressed, the copy is " + photo.rawPairCopyText() + ". ";
    if (!originals.keepOriginals) return text + originals.leftOutText(photo.leftOutFile());
    return text + (live ? "All three files go" : "Both files go") +
           " to the Originals folder if \u201COriginals from the library\u201D is on in Settings \u2192 Storage.";
}

std::string name(const RAWPairPart& part) { return part.filename.empty() ? "Name not read yet" : part.filename; }

} // namespace shrinkwell::RAWPairTexts
