#pragma once
// Help texts name settings tabs ("Settings → Storage"); the views turn each mention into a button that
// opens that tab. This finds the mentions.
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

// The tabs of the Settings window; `title` is also the raw value.
enum class SettingsTab { general, photos, storage, advanced };
const char* title(SettingsTab tab);

namespace SettingsLinks {

struct Segment {
    std::string text;
    std::optional<SettingsTab> tab; // present when the piece is a mention of that tab
    bool operator==(const Segment&) const = default;
};

// The text in pieces, in order: each "Settings → <Title>" with the title as a whole word and not
// preceded by "System " (the desktop's own settings) carries its tab; the text between carries none.
// A text without mentions is one piece.
std::vector<Segment> segments(const std::string& text);
// Every tab the text mentions, once, in the order of first mention.
std::vector<SettingsTab> tabs(const std::string& text);

} // namespace SettingsLinks

} // namespace shrinkwell
