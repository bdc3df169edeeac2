/*
 * Builds the two text keys of a source and converts it to and from a JSON object whose single key
 * names the kind.
 */
#include "model/media/MediaSource.h"

#include "runtime/Json.h"

namespace shrinkwell {

// The parentheses matter: without them a Photos item would yield just "photos:" and lose its
// identifier.
std::string MediaSource::itemKey() const { return (isPhotos() ? "photos:" : "file:") + value; }
std::string MediaSource::journalKey() const { return isPhotos() ? value : "file:" + value; }

void to_json(Json& j, const MediaSource& source) {
    if (source.isPhotos()) j = Json{{"photos", {{"identifier", source.value}}}};
    else j = Json{{"file", {{"path", source.value}}}};
}

void from_json(const Json& j, MediaSource& source) {
    json::requireObject(j, "source");
    bool hasPhotos = j.contains("photos"), hasFile = j.contains("file");
    // Both keys or neither throws here, before source is changed.
    if (hasPhotos == hasFile) throw JsonFormatError("Invalid number of keys found, expected one.");
    if (hasPhotos) source = MediaSource::photos(json::required<std::string>(json::requireObject(j.at("photos"), "source"), "identifier"));
    else source = MediaSource::file(json::required<std::string>(json::requireObject(j.at("file"), "source"), "path"));
}

} // namespace shrinkwell
