/*
 * Turns JSON values into text and back, and loads and saves them as files. Loading reports trouble
 * as an empty result, while saving and requireObject throw.
 */
#include "runtime/Json.h"

#include "runtime/AtomicFile.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/RegularFile.h"

namespace shrinkwell {

std::string dumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parseJson(std::string_view text) {
    // With exceptions switched off, malformed text yields a discarded value, which the next line
    // turns into nullopt.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<Json> loadJsonFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    auto text = readOrAbsent([&] { return RegularFile::read(path, maxBytes); });
    // Two layers of optional meet here, one from the guard and one from the parser; value_or folds
    // both failures into one nullopt.
    if (!text) return std::nullopt;
    // The tree takes many times the text's memory: a file there is no room for counts as damaged.
    return readOrAbsent([&] { return parseJson(*text); }).value_or(std::nullopt);
}

void saveJsonFile(const std::filesystem::path& path, const Json& value, int indent) {
    AtomicFile::write(path, dumpJson(value, indent) + "\n");
}

namespace json {
const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) throw JsonFormatError("The stored " + std::string(what) + " is not a JSON object.");
    return value;
}
} // namespace json

} // namespace shrinkwell
