/*
 * Turns the comma-separated keyword text of the settings into a list and carries an older name
 * over to the current one; both go through one helper that keeps the first of equal keywords.
 */
#include "model/settings/Keywords.h"

#include "runtime/Text.h"

#include <algorithm>

namespace shrinkwell::PhotosScripting {

const std::vector<std::string> defaultCopyKeywords{"Pressbloom", "Compressed"};

namespace {
void appendNew(std::vector<std::string>& list, std::string keyword) {
    if (std::find(list.begin(), list.end(), keyword) == list.end()) list.push_back(std::move(keyword));
}
} // namespace

std::vector<std::string> keywords(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Equality is allowed, so empty text or a trailing comma gives one last empty piece, which is
    // dropped: "a, b," yields a and b.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        std::string piece = trimmedWhitespace(text.substr(start, comma - start));
        if (!piece.empty()) appendNew(out, std::move(piece));
        start = comma + 1;
    }
    return out;
}

std::vector<std::string> renamingLegacyKeyword(const std::vector<std::string>& keywords) {
    std::vector<std::string> out;
    // Renaming comes before the duplicate check, so "shrinkwell" and "Pressbloom" together leave a
    // single "Pressbloom".
    for (const auto& keyword : keywords)
        appendNew(out, equalIgnoringCase(keyword, "Shrinkwell") ? std::string("Pressbloom") : keyword);
    return out;
}

} // namespace shrinkwell::PhotosScripting
