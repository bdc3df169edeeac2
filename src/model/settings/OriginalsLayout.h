#pragma once
// Where saved originals go: name templates made of tokens and text, the layout of folders and
// file names built from them, its presets and stored form, and the facts that fill the tokens.
#include "runtime/Dates.h"
#include "runtime/RawEnum.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shrinkwell {

enum class NameToken {
    year, month, monthName, day, date, time, weekday,
    name, number, photosID, format,
    camera, lens, kind, favorite, album, rating, resolution, orientation,
};
// The raw value (also the token's id and its name between braces) is the case name.
SHRINKWELL_RAW_ENUM(NameToken,
    {NameToken::year, "year"}, {NameToken::month, "month"}, {NameToken::monthName, "monthName"},
    {NameToken::day, "day"}, {NameToken::date, "date"}, {NameToken::time, "time"},
    {NameToken::weekday, "weekday"}, {NameToken::name, "name"}, {NameToken::number, "number"},
    {NameToken::photosID, "photosID"}, {NameToken::format, "format"}, {NameToken::camera, "camera"},
    {NameToken::lens, "lens"}, {NameToken::kind, "kind"}, {NameToken::favorite, "favorite"},
    {NameToken::album, "album"}, {NameToken::rating, "rating"}, {NameToken::resolution, "resolution"},
    {NameToken::orientation, "orientation"})

inline constexpr std::array<NameToken, 19> allNameTokens = {
    NameToken::year, NameToken::month, NameToken::monthName, NameToken::day, NameToken::date,
    NameToken::time, NameToken::weekday, NameToken::name, NameToken::number, NameToken::photosID,
    NameToken::format, NameToken::camera, NameToken::lens, NameToken::kind, NameToken::favorite,
    NameToken::album, NameToken::rating, NameToken::resolution, NameToken::orientation,
};

// The editor's palette arranges tokens by these groups, in this order.
enum class NameTokenGroup { date, file, photo };
SHRINKWELL_RAW_ENUM(NameTokenGroup, {NameTokenGroup::date, "Date"}, {NameTokenGroup::file, "File"},
                    {NameTokenGroup::photo, "Photo"})
inline constexpr std::array<NameTokenGroup, 3> allNameTokenGroups = {
    NameTokenGroup::date, NameTokenGroup::file, NameTokenGroup::photo};

// What the layout editor shows on a token's chip: its label, symbol image and a typical value.
std::string_view title(NameToken token);
std::string_view symbol(NameToken token);
std::string_view example(NameToken token);
NameTokenGroup group(NameToken token);
// The seven tokens whose value comes from the creation date.
bool isDateToken(NameToken token);

// One piece of a template: a token placeholder or literal text.
struct TemplatePart {
    std::variant<NameToken, std::string> value;

    static TemplatePart token(NameToken t) { return {t}; }
    static TemplatePart text(std::string s) { return {std::move(s)}; }
    const NameToken* asToken() const { return std::get_if<NameToken>(&value); }
    const std::string* asText() const { return std::get_if<std::string>(&value); }
    bool operator==(const TemplatePart&) const = default;
};

// A sequence of text and tokens such as "{name}__{photosID}". Parsed from any string; a
// template made from a string has no empty text parts, no braces in text and no adjacent texts.
struct NameTemplate {
    std::vector<TemplatePart> parts;

    NameTemplate() = default;
    // Parts as given (the editor builds templates part by part); not normalised.
    explicit NameTemplate(std::vector<TemplatePart> parts) : parts(std::move(parts)) {}
    explicit NameTemplate(std::string_view text);
    NameTemplate(const char* text) : NameTemplate(std::string_view(text)) {}

    // The string form, which is also the stored form; parsing it gives an equal template.
    std::string string() const;
    std::vector<NameToken> tokens() const;
    // The text with every "{" and "}" character removed.
    static std::string cleanText(std::string_view text);

    bool operator==(const NameTemplate&) const = default;
};
void to_json(Json& j, const NameTemplate& t);
// Any string decodes; anything else is a JsonFormatError.
void from_json(const Json& j, NameTemplate& t);

// The facts about one original that tokens take their values from.
struct OriginalFacts {
    enum class Kind { photo, livePhoto, screenshot, portrait, panorama, video, slomo, timelapse, cinematic };

    std::string originalName;                 // file name with extension
    std::optional<TimePoint> creationDate;
    std::optional<int64_t> timeZoneOffset;    // seconds east of Greenwich where it was taken
    Kind kind = Kind::photo;
    bool isFavorite = false;
    std::vector<std::string> albums;
    std::optional<std::string> camera;
    std::optional<std::string> lens;
    int64_t rating = 0;                       // 0 or less: none
    int64_t pixelWidth = 0;                   // 0 when unknown
    int64_t pixelHeight = 0;
    std::optional<std::string> photosIdentifier; // absent for files that do not come from Photos

    // From the Photos media-subtype bits; the first listed bit that is set decides.
    static Kind kindFrom(bool isVideo, uint64_t subtypes);

    bool operator==(const OriginalFacts&) const = default;
};
SHRINKWELL_RAW_ENUM(OriginalFacts::Kind,
    {OriginalFacts::Kind::photo, "Photo"}, {OriginalFacts::Kind::livePhoto, "Live Photo"},
    {OriginalFacts::Kind::screenshot, "Screenshot"}, {OriginalFacts::Kind::portrait, "Portrait"},
    {OriginalFacts::Kind::panorama, "Panorama"}, {OriginalFacts::Kind::video, "Video"},
    {OriginalFacts::Kind::slomo, "Slo-mo"}, {OriginalFacts::Kind::timelapse, "Time-lapse"},
    {OriginalFacts::Kind::cinematic, "Cinematic"})
inline constexpr std::array<OriginalFacts::Kind, 9> allOriginalKinds = {
    OriginalFacts::Kind::photo, OriginalFacts::Kind::livePhoto, OriginalFacts::Kind::screenshot,
    OriginalFacts::Kind::portrait, OriginalFacts::Kind::panorama, OriginalFacts::Kind::video,
    OriginalFacts::Kind::slomo, OriginalFacts::Kind::timelapse, OriginalFacts::Kind::cinematic};
bool isVideoKind(OriginalFacts::Kind kind);

// The user's choice of folders and file name for saved originals under the Originals folder.
struct OriginalsLayout {
    bool usesFolders = false;
    std::vector<NameTemplate> folders; // outermost first; kept but unused while usesFolders is false
    NameTemplate name;                 // the file name without its extension

    enum class FolderPreset { oneFolder, yearMonth, yearMonthDay, cameraYear };
    enum class NamePreset { nameAndID, name, dateTime, dateAndName };

    // One item of the editor's tree preview, and where it would go.
    struct Sample {
        OriginalFacts facts;
        std::vector<std::string> extensions; // of the files archived together, e.g. HEIC and MOV
        bool operator==(const Sample&) const = default;
    };
    struct Planned {
        std::vector<std::string> folders;
        std::vector<std::string> files;
        OriginalFacts facts;
        bool operator==(const Planned&) const = default;
    };

    static OriginalsLayout standard();

    // The preset the folders match (oneFolder whenever folders are off); none for a custom one.
    std::optional<FolderPreset> folderPreset() const;
    std::optional<NamePreset> namePreset() const;
    // The folder templates in use: none without folders, else those with a token or some text.
    std::vector<NameTemplate> activeFolders() const;
    bool needsNumber() const;

    bool operator==(const OriginalsLayout&) const = default;
};
SHRINKWELL_RAW_ENUM(OriginalsLayout::FolderPreset,
    {OriginalsLayout::FolderPreset::oneFolder, "oneFolder"},
    {OriginalsLayout::FolderPreset::yearMonth, "yearMonth"},
    {OriginalsLayout::FolderPreset::yearMonthDay, "yearMonthDay"},
    {OriginalsLayout::FolderPreset::cameraYear, "cameraYear"})
SHRINKWELL_RAW_ENUM(OriginalsLayout::NamePreset,
    {OriginalsLayout::NamePreset::nameAndID, "nameAndID"}, {OriginalsLayout::NamePreset::name, "name"},
    {OriginalsLayout::NamePreset::dateTime, "dateTime"},
    {OriginalsLayout::NamePreset::dateAndName, "dateAndName"})
inline constexpr std::array<OriginalsLayout::FolderPreset, 4> allFolderPresets = {
    OriginalsLayout::FolderPreset::oneFolder, OriginalsLayout::FolderPreset::yearMonth,
    OriginalsLayout::FolderPreset::yearMonthDay, OriginalsLayout::FolderPreset::cameraYear};
inline constexpr std::array<OriginalsLayout::NamePreset, 4> allNamePresets = {
    OriginalsLayout::NamePreset::nameAndID, OriginalsLayout::NamePreset::name,
    OriginalsLayout::NamePreset::dateTime, OriginalsLayout::NamePreset::dateAndName};

// The templates of a preset, built anew on every call.
std::vector<NameTemplate> folders(OriginalsLayout::FolderPreset preset);
NameTemplate nameTemplate(OriginalsLayout::NamePreset preset);

// Stored form: {"usesFolders": bool, "folders": [string...], "name": string}; all keys required.
void to_json(Json& j, const OriginalsLayout& layout);
void from_json(const Json& j, OriginalsLayout& layout);

namespace detail {
inline size_t hashMix(size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
} // namespace detail

} // namespace shrinkwell

template <>
struct std::hash<shrinkwell::TemplatePart> {
    size_t operator()(const shrinkwell::TemplatePart& p) const noexcept {
        return std::hash<std::variant<shrinkwell::NameToken, std::string>>()(p.value);
    }
};
template <>
struct std::hash<shrinkwell::NameTemplate> {
    size_t operator()(const shrinkwell::NameTemplate& t) const noexcept;
};
template <>
struct std::hash<shrinkwell::OriginalFacts> {
    size_t operator()(const shrinkwell::OriginalFacts& f) const noexcept;
};
template <>
struct std::hash<shrinkwell::OriginalsLayout> {
    size_t operator()(const shrinkwell::OriginalsLayout& l) const noexcept;
};
template <>
struct std::hash<shrinkwell::OriginalsLayout::Sample> {
    size_t operator()(const shrinkwell::OriginalsLayout::Sample& s) const noexcept;
};
template <>
struct std::hash<shrinkwell::OriginalsLayout::Planned> {
    size_t operator()(const shrinkwell::OriginalsLayout::Planned& p) const noexcept;
};
