#pragma once
// What a job or a list item refers to: an asset of the photo library by its local identifier, or a
// file on disk by its absolute path.
#include "runtime/JsonFwd.h"

#include <functional>
#include <string>

namespace shrinkwell {

struct MediaSource {
    enum class Kind { photos, file };
    Kind kind = Kind::photos;
    std::string value; // the identifier or the path

    static MediaSource photos(std::string identifier) { return {Kind::photos, std::move(identifier)}; }
    static MediaSource file(std::string path) { return {Kind::file, std::move(path)}; }

    bool isPhotos() const { return kind == Kind::photos; }
    bool isFile() const { return kind == Kind::file; }
    // The identifier of a photos source, else empty.
    const std::string* identifier() const { return isPhotos() ? &value : nullptr; }
    const std::string* path() const { return isFile() ? &value : nullptr; }

    // The key of the item across lists and estimates: "photos:<id>" or "file:<path>".
    std::string itemKey() const;
    // The key of the item in the journal and in the processed sets: a Photos item by its bare
    // identifier, a file as "file:<path>".
    std::string journalKey() const;

    bool operator==(const MediaSource&) const = default;
};

// {"photos": {"identifier": "..."}} or {"file": {"path": "..."}}.
void to_json(Json& j, const MediaSource& source);
void from_json(const Json& j, MediaSource& source);

} // namespace shrinkwell

template <>
struct std::hash<shrinkwell::MediaSource> {
    size_t operator()(const shrinkwell::MediaSource& s) const noexcept {
        return std::hash<std::string>()(s.value) ^ (s.isFile() ? 0x9e3779b97f4a7c15ULL : 0);
    }
};
