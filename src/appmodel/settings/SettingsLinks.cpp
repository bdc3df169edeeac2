/*
 * Splits a help text into plain pieces and mentions of settings tabs, working on byte offsets in
 * UTF-8. segments() finds each marker, rejects those preceded by the excluded word, and lets
 * tabAt() match a title right after it. tabs() reduces the same pieces to the distinct tabs, so
 * both agree on what counts as a mention.
 */
#include "appmodel/settings/SettingsLinks.h"

#include <algorithm>
#include <cctype>

namespace shrinkwell {

namespace {

// A new tab belongs here and in title(): without an entry here its mentions are not found, and
// without a title its empty name would match before any non-word byte.
constexpr SettingsTab allTabs[] = {SettingsTab::general, SettingsTab::photos, SettingsTab::storage,
                                   SettingsTab::advanced};
const std::string marker = "Settings → ";
const std::string excluded = "System ";

bool isWordByte(unsigned char c) {
    // Any byte of a multi-byte UTF-8 letter counts as part of a word, so "Storageé" is no mention.
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// The tab whose title starts at `at` as a whole word, if any.
std::optional<SettingsTab> tabAt(const std::string& text, size_t at) {
    for (SettingsTab tab : allTabs) {
        const std::string name = title(tab);
        if (text.compare(at, name.size(), name) != 0)
            continue;
        const size_t end = at + name.size();
        if (end < text.size() && isWordByte(static_cast<unsigned char>(text[end])))
            continue;
        return tab;
    }
    return std::nullopt;
}

bool precededBySystem(const std::string& text, size_t at) {
    // The size test comes first because the subtraction would wrap around near the start of the
    // text.
    return at >= excluded.size() && text.compare(at - excluded.size(), excluded.size(), excluded) == 0;
}

} // namespace

const char* title(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: return "General";
    case SettingsTab::photos: return "Photos";
    case SettingsTab::storage: return "Storage";
    case SettingsTab::advanced: return "Advanced";
    }
    return "";
}

std::vector<SettingsLinks::Segment> SettingsLinks::segments(const std::string& text) {
    std::vector<Segment> pieces;
    size_t plainStart = 0;
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        // A rejected marker leaves plainStart where it is, so its words stay in the surrounding
        // plain piece.
        if (precededBySystem(text, at))
            continue;
        auto tab = tabAt(text, at + marker.size());
        if (!tab)
            continue;
        if (at > plainStart)
            pieces.push_back({text.substr(plainStart, at - plainStart), std::nullopt});
        // In "Open Settings → Storage now." the marker starts at byte 5 and takes 13 bytes, as the
        // arrow alone is 3. The title starts at 18 and ends at 25, which gives "Open ", the
        // mention and " now.".
        const size_t end = at + marker.size() + std::string(title(*tab)).size();
        pieces.push_back({text.substr(at, end - at), tab});
        plainStart = end;
        // The loop adds 1 before searching again, so the search resumes exactly at `end`.
        at = end - 1;
    }
    // An empty text still yields one empty plain piece.
    if (plainStart < text.size() || pieces.empty())
        pieces.push_back({text.substr(plainStart), std::nullopt});
    return pieces;
}

std::vector<SettingsTab> SettingsLinks::tabs(const std::string& text) {
    std::vector<SettingsTab> found;
    for (const Segment& segment : segments(text)) {
        if (segment.tab && std::find(found.begin(), found.end(), *segment.tab) == found.end())
            found.push_back(*segment.tab);
    }
    return found;
}

} // namespace shrinkwell
