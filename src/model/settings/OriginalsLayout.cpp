/*
 * Reads name templates from strings and writes them back, and holds the layout of folders and file
 * names made from them. A string is split at its braces into tokens and text, then normalised, so
 * that templates can be compared part by part; preset detection rests on that comparison. The
 * stored form of a layout goes through the same strings. The hashes at the end follow the equality
 * of their types, so equal values hash alike.
 */
#include "model/settings/OriginalsLayout.h"

#include "runtime/Json.h"
#include "runtime/Unicode.h"

#include <algorithm>

namespace shrinkwell {

namespace {

struct TokenInfo {
    std::string_view title, symbol, example;
    NameTokenGroup group;
};

// The token's numeric value is the index into the table, so the rows must stand in the order in
// which NameToken declares its cases.
const TokenInfo& info(NameToken token) {
    static const TokenInfo table[] = {
        {"Year", "calendar", "2026", NameTokenGroup::date},
        {"Month", "calendar.day.timeline.left", "11", NameTokenGroup::date},
        {"Month Name", "textformat", "November", NameTokenGroup::date},
        {"Day", "sun.max", "20", NameTokenGroup::date},
        {"Date", "calendar.badge.clock", "2026-11-20", NameTokenGroup::date},
        {"Time", "clock", "14.05.33", NameTokenGroup::date},
        {"Weekday", "calendar.circle", "Friday", NameTokenGroup::date},
        {"Original Name", "doc.text", "IMG_4521", NameTokenGroup::file},
        {"Number", "number", "0001", NameTokenGroup::file},
        {"Photos ID", "touchid", "dc583b27", NameTokenGroup::file},
        {"Format", "doc.badge.gearshape", "HEIC", NameTokenGroup::file},
        {"Camera", "camera", "iPhone 16 Pro", NameTokenGroup::photo},
        {"Lens", "camera.aperture", "iPhone 16 Pro back camera 6.765mm f/1.78", NameTokenGroup::photo},
        {"Kind", "square.stack.3d.down.right", "Live Photo", NameTokenGroup::photo},
        {"Favorite", "heart", "Favorite", NameTokenGroup::photo},
        {"Album", "rectangle.stack", "Lisbon", NameTokenGroup::photo},
        {"Rating", "star", "\u2605\u2605\u2605", NameTokenGroup::photo},
        {"Resolution", "aspectratio", "48 MP, 4K", NameTokenGroup::photo},
        {"Orientation", "rectangle.portrait.rotate", "Horizontal", NameTokenGroup::photo},
    };
    // Catches a row or token added on one side only. It compares counts, not order, so two swapped
    // rows would still compile and show the wrong labels.
    static_assert(std::size(table) == allNameTokens.size());
    return table[static_cast<size_t>(token)];
}

bool isBrace(std::string_view character) { return character == "{" || character == "}"; }

// Cleans text parts, drops empty ones and joins neighbouring texts into one.
std::vector<TemplatePart> merged(const std::vector<TemplatePart>& parts) {
    std::vector<TemplatePart> out;
    for (const auto& part : parts) {
        const std::string* text = part.asText();
        if (!text) {
            out.push_back(part);
            continue;
        }
        // Cleaning comes before the empty check, because text made of nothing but braces becomes
        // empty only here.
        std::string cleaned = NameTemplate::cleanText(*text);
        if (cleaned.empty()) continue;
        // Joining makes equal strings give equal parts: "a{foo}b" arrives as the texts a, foo and
        // b, since foo is no token, and leaves as the single text "afoob".
        if (!out.empty() && out.back().asText())
            std::get<std::string>(out.back().value) += cleaned;
        else
            out.push_back(TemplatePart::text(std::move(cleaned)));
    }
    return out;
}

} // namespace

std::string_view title(NameToken token) { return info(token).title; }
std::string_view symbol(NameToken token) { return info(token).symbol; }
std::string_view example(NameToken token) { return info(token).example; }
NameTokenGroup group(NameToken token) { return info(token).group; }
bool isDateToken(NameToken token) { return group(token) == NameTokenGroup::date; }

// Never fails: whatever is not a known token between braces stays as text without its braces.
// "{year}-x" gives the token year and the text "-x", while "{year" without a closing brace gives
// the text "year".
NameTemplate::NameTemplate(std::string_view text) {
    // Braces are found on whole characters, so a brace carrying a combining mark is plain text.
    const auto chars = graphemes(text);
    const size_t n = chars.size();
    // Turns a character index into a byte offset, which works because the characters are views
    // into text itself. Index n stands for the end of the text, so slices may run up to it.
    auto offset = [&](size_t i) { return i < n ? static_cast<size_t>(chars[i].data() - text.data()) : text.size(); };
    auto slice = [&](size_t from, size_t to) { return std::string(text.substr(offset(from), offset(to) - offset(from))); };
    auto find = [&](std::string_view brace, size_t from) {
        for (size_t i = from; i < n; ++i)
            if (chars[i] == brace) return i;
        return n;
    };

    std::vector<TemplatePart> collected;
    // The loop has no step of its own: each pass either ends it or moves i past a closing brace.
    for (size_t i = 0; i < n;) {
        size_t open = find("{", i);
        if (open == n) {
            collected.push_back(TemplatePart::text(slice(i, n)));
            break;
        }
        if (open > i) collected.push_back(TemplatePart::text(slice(i, open)));
        size_t close = find("}", open + 1);
        if (close == n) {
            collected.push_back(TemplatePart::text(slice(open + 1, n)));
            break;
        }
        // The name runs to the first closing brace, even over another opening one: "{a{year}"
        // looks up "a{year", finds no token and ends as the text "ayear" once cleaned.
        std::string tokenName = slice(open + 1, close);
        NameToken token;
        if (fromRaw(tokenName, &token))
            collected.push_back(TemplatePart::token(token));
        else
            collected.push_back(TemplatePart::text(std::move(tokenName)));
        i = close + 1;
    }
    parts = merged(collected);
}

// Writes raw values, not the titles shown to the user, because the parser looks up raw values.
// Text is cleaned here too: a template built part by part may hold braces, and text such as
// "{year}" would otherwise read back as a token.
std::string NameTemplate::string() const {
    std::string out;
    for (const auto& part : parts) {
        if (const NameToken* token = part.asToken())
            out += "{" + rawValue(*token) + "}";
        else
            out += cleanText(*part.asText());
    }
    return out;
}

std::vector<NameToken> NameTemplate::tokens() const {
    std::vector<NameToken> out;
    for (const auto& part : parts)
        if (const NameToken* token = part.asToken()) out.push_back(*token);
    return out;
}

// Works on whole characters as the parser does, so a brace with a combining mark survives in both
// places.
std::string NameTemplate::cleanText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::string_view character : graphemes(text))
        if (!isBrace(character)) out += character;
    return out;
}

void to_json(Json& j, const NameTemplate& t) { j = t.string(); }

void from_json(const Json& j, NameTemplate& t) {
    if (!j.is_string()) throw JsonFormatError("A name template must be stored as text.");
    t = NameTemplate(std::string_view(j.get_ref<const std::string&>()));
}

// isVideo decides which bits are looked at; those tested for the other sort are ignored. The order
// of the tests settles items with several bits: a photo with 0x4 and 0x8 set counts as a
// screenshot, not a Live Photo.
OriginalFacts::Kind OriginalFacts::kindFrom(bool isVideo, uint64_t subtypes) {
    if (isVideo) {
        if (subtypes & 0x200000) return Kind::cinematic;
        if (subtypes & 0x20000) return Kind::slomo;
        if (subtypes & 0x40000) return Kind::timelapse;
        return Kind::video;
    }
    if (subtypes & 0x4) return Kind::screenshot;
    if (subtypes & 0x8) return Kind::livePhoto;
    if (subtypes & 0x10) return Kind::portrait;
    if (subtypes & 0x1) return Kind::panorama;
    return Kind::photo;
}

bool isVideoKind(OriginalFacts::Kind kind) {
    using K = OriginalFacts::Kind;
    return kind == K::video || kind == K::slomo || kind == K::timelapse || kind == K::cinematic;
}

// One template for each folder level, outermost first. With the year 2026 and the month 11,
// yearMonth means a folder 2026 with 2026-11 inside it.
std::vector<NameTemplate> folders(OriginalsLayout::FolderPreset preset) {
    using P = OriginalsLayout::FolderPreset;
    switch (preset) {
    case P::oneFolder: return {};
    case P::yearMonth: return {"{year}", "{year}-{month}"};
    case P::yearMonthDay: return {"{year}", "{year}-{month}", "{day}"};
    case P::cameraYear: return {"{camera}", "{year}"};
    }
    return {};
}

NameTemplate nameTemplate(OriginalsLayout::NamePreset preset) {
    using P = OriginalsLayout::NamePreset;
    switch (preset) {
    case P::nameAndID: return "{name}__{photosID}";
    case P::name: return "{name}";
    case P::dateTime: return "{date} {time}";
    case P::dateAndName: return "{date} {name}";
    }
    return {};
}

// Folders are off, yet the list is filled with the yearMonth templates, so switching folders on
// starts from that preset. The name equals the nameAndID preset; both must match the preset
// templates to be recognised as such.
OriginalsLayout OriginalsLayout::standard() {
    return {.usesFolders = false, .folders = {"{year}", "{year}-{month}"}, .name = "{name}__{photosID}"};
}

// oneFolder is left out of the loop, so folders switched on with an empty list count as custom.
std::optional<OriginalsLayout::FolderPreset> OriginalsLayout::folderPreset() const {
    if (!usesFolders) return FolderPreset::oneFolder;
    for (FolderPreset preset : {FolderPreset::yearMonth, FolderPreset::yearMonthDay, FolderPreset::cameraYear})
        if (folders == shrinkwell::folders(preset)) return preset;
    return std::nullopt;
}

// Compares parts, not strings: a name built with "_" and "_" as two separate texts does not match
// the "__" of nameAndID.
std::optional<OriginalsLayout::NamePreset> OriginalsLayout::namePreset() const {
    for (NamePreset preset : allNamePresets)
        if (name == nameTemplate(preset)) return preset;
    return std::nullopt;
}

std::vector<NameTemplate> OriginalsLayout::activeFolders() const {
    std::vector<NameTemplate> out;
    if (!usesFolders) return out;
    for (const auto& folder : folders) {
        // A part is either a token or text, so asText() is not null once asToken() is. A single
        // space counts as text and keeps its folder.
        bool used = std::any_of(folder.parts.begin(), folder.parts.end(), [](const TemplatePart& p) {
            return p.asToken() || !p.asText()->empty();
        });
        if (used) out.push_back(folder);
    }
    return out;
}

// Looks at the file name only; a number token in a folder template does not count.
bool OriginalsLayout::needsNumber() const {
    auto tokens = name.tokens();
    return std::find(tokens.begin(), tokens.end(), NameToken::number) != tokens.end();
}

void to_json(Json& j, const OriginalsLayout& layout) {
    j = Json::object();
    j["usesFolders"] = layout.usesFolders;
    // Written even while folders are off, so the user's templates are still there when they are
    // switched on again.
    j["folders"] = layout.folders;
    j["name"] = layout.name;
}

void from_json(const Json& j, OriginalsLayout& layout) {
    json::requireObject(j, "originals layout");
    layout.usesFolders = json::required<bool>(j, "usesFolders");
    layout.folders = json::required<std::vector<NameTemplate>>(j, "folders");
    layout.name = json::required<NameTemplate>(j, "name");
}

} // namespace shrinkwell

using shrinkwell::detail::hashMix;

// Starting from the number of parts and mixing in sequence makes the order count, as it does in
// the comparison.
size_t std::hash<shrinkwell::NameTemplate>::operator()(const shrinkwell::NameTemplate& t) const noexcept {
    size_t seed = t.parts.size();
    for (const auto& part : t.parts) seed = hashMix(seed, std::hash<shrinkwell::TemplatePart>()(part));
    return seed;
}

// Covers the same fields that equality compares. A field left out here would only cause more
// collisions, but one hashed here and ignored by equality would break lookups.
size_t std::hash<shrinkwell::OriginalFacts>::operator()(const shrinkwell::OriginalFacts& f) const noexcept {
    auto str = std::hash<std::string>();
    auto optStr = std::hash<std::optional<std::string>>();
    size_t seed = str(f.originalName);
    // A missing date mixes in a fixed value instead of being skipped.
    seed = hashMix(seed, f.creationDate ? std::hash<int64_t>()(f.creationDate->time_since_epoch().count()) : 1);
    seed = hashMix(seed, std::hash<std::optional<int64_t>>()(f.timeZoneOffset));
    seed = hashMix(seed, static_cast<size_t>(f.kind));
    seed = hashMix(seed, f.isFavorite);
    for (const auto& album : f.albums) seed = hashMix(seed, str(album));
    seed = hashMix(seed, optStr(f.camera));
    seed = hashMix(seed, optStr(f.lens));
    seed = hashMix(seed, static_cast<size_t>(f.rating));
    seed = hashMix(seed, static_cast<size_t>(f.pixelWidth));
    seed = hashMix(seed, static_cast<size_t>(f.pixelHeight));
    return hashMix(seed, optStr(f.photosIdentifier));
}

// The folders count even while usesFolders is false, because equality compares them then too.
size_t std::hash<shrinkwell::OriginalsLayout>::operator()(const shrinkwell::OriginalsLayout& l) const noexcept {
    auto templ = std::hash<shrinkwell::NameTemplate>();
    size_t seed = hashMix(l.usesFolders, templ(l.name));
    for (const auto& folder : l.folders) seed = hashMix(seed, templ(folder));
    return seed;
}

size_t std::hash<shrinkwell::OriginalsLayout::Sample>::operator()(
    const shrinkwell::OriginalsLayout::Sample& s) const noexcept {
    size_t seed = std::hash<shrinkwell::OriginalFacts>()(s.facts);
    for (const auto& ext : s.extensions) seed = hashMix(seed, std::hash<std::string>()(ext));
    return seed;
}

size_t std::hash<shrinkwell::OriginalsLayout::Planned>::operator()(
    const shrinkwell::OriginalsLayout::Planned& p) const noexcept {
    size_t seed = std::hash<shrinkwell::OriginalFacts>()(p.facts);
    for (const auto& folder : p.folders) seed = hashMix(seed, std::hash<std::string>()(folder));
    // Marks where folders end and files begin. Without it, folder "a" with file "b" would hash the
    // same as folders "a" and "b" with no file.
    seed = hashMix(seed, 0x2f);
    for (const auto& file : p.files) seed = hashMix(seed, std::hash<std::string>()(file));
    return seed;
}
