/*
 * Compares lower-cased text with fixed lists to turn a type identifier or a file name into a
 * format. The identifier is tried first; an unknown one yields `other`, and that value sends
 * photoFormatOf on to the file extension.
 */
#include "model/photos/PhotoFormat.h"

#include "runtime/Text.h"

#include <algorithm>

namespace shrinkwell {

std::string displayName(PhotoFormat format) {
    switch (format) {
    case PhotoFormat::jpeg: return "JPEG";
    case PhotoFormat::png: return "PNG";
    case PhotoFormat::heic: return "HEIC";
    case PhotoFormat::tiff: return "TIFF";
    case PhotoFormat::raw: return "RAW";
    case PhotoFormat::gif: return "GIF";
    case PhotoFormat::other: return "Other";
    }
    // Reached only when the value is none of the enumerators, for example after a cast from a
    // number.
    return "Other";
}


PhotoFormat photoFormatFromUti(std::string_view uti) {
    const std::string id = asciiLowercased(uti);
    if (id == "public.jpeg" || id == "public.jpg") return PhotoFormat::jpeg;
    if (id == "public.png") return PhotoFormat::png;
    if (id == "public.heic" || id == "public.heif" || id == "public.heics") return PhotoFormat::heic;
    if (id == "public.tiff") return PhotoFormat::tiff;
    if (id == "com.compuserve.gif") return PhotoFormat::gif;
    // Camera makers register their own RAW identifiers; these catch them.
    if (id.ends_with("raw-image") || id.find(".raw") != std::string::npos) return PhotoFormat::raw;
    // An empty identifier ends here too, so a photo without one is still judged by its file name.
    return PhotoFormat::other;
}

PhotoFormat photoFormatFromFilename(std::string_view filename) {
    // Folders are cut off first so that a dot in a folder name is not taken for an extension:
    // "trip.png/scan" leaves "scan", which has no dot and gives `other`.
    const auto slash = filename.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    const std::string ext = dot == std::string_view::npos ? std::string() : asciiLowercased(name.substr(dot + 1));
    if (ext == "jpg" || ext == "jpeg") return PhotoFormat::jpeg;
    if (ext == "png") return PhotoFormat::png;
    if (ext == "heic" || ext == "heif") return PhotoFormat::heic;
    if (ext == "tif" || ext == "tiff") return PhotoFormat::tiff;
    if (ext == "gif") return PhotoFormat::gif;
    for (const char* rawExt : {"dng", "cr2", "cr3", "nef", "arw", "raf", "orf", "rw2"})
        if (ext == rawExt) return PhotoFormat::raw;
    return PhotoFormat::other;
}

PhotoFormat photoFormatOf(std::string_view uti, std::string_view filename) {
    const PhotoFormat format = photoFormatFromUti(uti);
    return format == PhotoFormat::other ? photoFormatFromFilename(filename) : format;
}

} // namespace shrinkwell
