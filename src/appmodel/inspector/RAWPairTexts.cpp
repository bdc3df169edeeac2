#include "appmodel/inspector/RAWPairTexts.h"

#include "runtime/Text.h"

#include <filesystem>

namespace shrinkwell::RAWPairTexts {

std::string fileKind(const RAWPairPart& part) {
    std::string extension = std::filesystem::path(part.filename).extension().string();
    if (extension.size() > 1) return asciiUppercased(extension.substr(1));
    return displayName(part.format);
}

std::string info(bool includeRAW) {
    return std::string("One item in the library with two files: the photo and its RAW, shot together. ") +
           (includeRAW ? "When compressed, the copy is a single HEIC of the photo as the library shows it. Both files go "
                         "to the Originals folder if \u201COriginals from Photos\u201D is on in Settings \u2192 Storage."
                       : "Kept as is. Turn on \u201CConvert RAW to HEIC\u201D in Settings \u2192 Photos to compress it.");
}

std::string name(const RAWPairPart& part) { return part.filename.empty() ? "Name not read yet" : part.filename; }

} // namespace shrinkwell::RAWPairTexts
