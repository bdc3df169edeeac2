/*
 * Builds the folder and file names of a saved original from a layout's templates and the
 * original's facts. Text flows one way: value turns a token into text, render joins the parts and
 * drops stray separators, and sanitize makes the result fit for a file system. folderComponents
 * and stem run that chain and add fallbacks for names that come out empty. freeStem then tries
 * numbered variants against a caller's test for taken names. plan drives all of this for a list of
 * samples, keeping the names it has handed out in local sets, so nothing carries over between
 * calls.
 */
#include "archive/OriginalsNaming.h"

#include "runtime/Dates.h"
#include "runtime/Paths.h"
#include "runtime/Text.h"
#include "runtime/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace shrinkwell::OriginalsNaming {

namespace {

// Unicode scalars of valid UTF-8 text (sanitised text is always valid).
template <typename Fn>
bool anyScalar(std::string_view text, Fn&& test) {
    int32_t i = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // U8_NEXT moves i past the scalar it reads and gives a negative c for ill-formed bytes, so the
    // loop moves on even over bad input.
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (test(c)) return true;
    }
    return false;
}

bool isSpaceOrTab(char32_t c) { return c == '\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }
// The last two, the line and paragraph separators, have categories of their own, so the control
// and format test in isControlOrFormat would miss them without this.
bool isLineBreak(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool isControlOrFormat(UChar32 c) {
    auto type = u_charType(c);
    // The c < 0 case catches the negative value anyScalar passes on for ill-formed bytes.
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || isLineBreak(c) || c < 0;
}
bool isForbidden(UChar32 c) {
    return c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

std::optional<std::string> nonEmpty(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> trimmed(std::string_view text) { return nonEmpty(trimmedWhitespace(text)); }

// Compares a whole character, so a dash carrying a combining mark does not count as a separator.
bool isSeparatorCharacter(std::string_view c) {
    return c == " " || c == "-" || c == "_" || c == "." || c == "," || c == "\u00B7" || c == "\u2013" || c == "\u2014";
}

bool isSeparator(std::string_view text) {
    // all_of is true for an empty range, so without this check empty text would pass as a
    // separator.
    if (text.empty()) return false;
    auto chars = graphemes(text);
    return std::all_of(chars.begin(), chars.end(), isSeparatorCharacter);
}

// Trailing-dot and leading-dot rules of step 3 of sanitising, on whole characters.
std::string trimName(std::string text) {
    // Spaces go first so that a dot behind them is seen, and the text is trimmed again after each
    // leading dot. ". .a." becomes ".a.", then "a.", and the last loop leaves "a".
    text = std::string(trimmedScalars(text, isSpaceOrTab));
    while (!text.empty() && text.front() == '.') text = std::string(trimmedScalars(std::string_view(text).substr(1), isSpaceOrTab));
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

const char* const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const weekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Calendar fields in the original's own zone when it is known and plausible, else the machine's.
std::tm calendarFields(TimePoint date, std::optional<int64_t> offset) {
    // An offset beyond 18 hours either way is treated as unknown. A valid one is added to the
    // instant and read as UTC, which gives the wall clock at the place of capture: 23:30 UTC with
    // offset 7200 reads 01:30 on the next day, so the day and weekday tokens move too.
    constexpr int64_t maxOffset = 18 * 3600;
    if (offset && *offset >= -maxOffset && *offset <= maxOffset) return utcTime(date + std::chrono::seconds(*offset));
    return localTime(date);
}

std::string formatDate(NameToken token, const OriginalFacts& facts) {
    // The date is dereferenced unchecked; value returns before calling this when there is none.
    std::tm tm = calendarFields(*facts.creationDate, facts.timeZoneOffset);
    int year = tm.tm_year + 1900;
    // Year 0 becomes 1 and year -1 becomes 2, so no minus sign reaches the padded number.
    if (year <= 0) year = 1 - year; // year of era, as calendars count before year 1
    char buffer[32];
    switch (token) {
    case NameToken::year: std::snprintf(buffer, sizeof buffer, "%04d", year); break;
    case NameToken::month: std::snprintf(buffer, sizeof buffer, "%02d", tm.tm_mon + 1); break;
    case NameToken::monthName: return monthNames[tm.tm_mon];
    case NameToken::day: std::snprintf(buffer, sizeof buffer, "%02d", tm.tm_mday); break;
    case NameToken::date: std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, tm.tm_mon + 1, tm.tm_mday); break;
    // Dots stand between the parts because sanitize would turn colons into dashes.
    case NameToken::time: std::snprintf(buffer, sizeof buffer, "%02d.%02d.%02d", tm.tm_hour, tm.tm_min, tm.tm_sec); break;
    case NameToken::weekday: return weekdayNames[tm.tm_wday];
    default: return {};
    }
    return buffer;
}

std::optional<std::string> resolution(const OriginalFacts& facts) {
    // Working with the short and long side rather than width and height gives a portrait video the
    // same label as a landscape one.
    const int64_t shortSide = std::min(facts.pixelWidth, facts.pixelHeight);
    const int64_t longSide = std::max(facts.pixelWidth, facts.pixelHeight);
    if (shortSide < 1) return std::nullopt;
    if (isVideoKind(facts.kind)) {
        if (longSide > 7679) return "8K";
        // Either side is enough: 3840 x 1600 qualifies by its long side, 2880 x 2160 by its short
        // one. 1920 x 1080 meets neither and becomes "1080p".
        if (longSide > 3839 || shortSide > 2159) return "4K";
        return std::to_string(shortSide) + "p";
    }
    // Multiplied as doubles, so huge dimensions cannot overflow an integer. 4032 x 3024 gives
    // 12.19, which rounds to "12 MP".
    const double megapixels = static_cast<double>(facts.pixelWidth) * static_cast<double>(facts.pixelHeight) / 1e6;
    if (megapixels < 1) return "<1 MP";
    return std::to_string(std::llround(megapixels)) + " MP";
}

// Used by render when value has nothing. Tokens that fall to the default, such as rating or
// favorite, leave the name altogether and take a neighbouring separator with them.
std::optional<std::string> placeholder(NameToken token) {
    switch (token) {
    case NameToken::camera: return "Unknown Camera";
    case NameToken::lens: return "Unknown Lens";
    case NameToken::album: return "No Album";
    case NameToken::resolution:
    case NameToken::orientation: return "Unknown Size";
    default: return std::nullopt;
    }
}

// Keeps a folder level from vanishing, which would put files one level too high. A folder made
// only of the favorite token lands here for an original that is not a favorite. So does a camera
// called "...", which render accepts but sanitize trims to nothing.
std::string emptyFolderName(const NameTemplate& folder) {
    auto tokens = folder.tokens();
    const char* name = "Untitled";
    if (!tokens.empty()) {
        switch (tokens.front()) {
        case NameToken::year: case NameToken::month: case NameToken::monthName: case NameToken::day:
        case NameToken::date: case NameToken::time: case NameToken::weekday: name = "Undated"; break;
        case NameToken::name: case NameToken::number: case NameToken::format: case NameToken::kind: name = "Untitled"; break;
        case NameToken::photosID: name = "Not from Photos"; break;
        case NameToken::camera: name = "Unknown Camera"; break;
        case NameToken::lens: name = "Unknown Lens"; break;
        case NameToken::favorite: name = "Not Favorite"; break;
        case NameToken::album: name = "No Album"; break;
        case NameToken::rating: name = "No Rating"; break;
        case NameToken::resolution: case NameToken::orientation: name = "Unknown Size"; break;
        }
    }
    return sanitize(name, folderNameMaxBytes);
}

std::vector<std::string> fileNames(const std::string& stem, const std::vector<std::string>& extensions) {
    std::vector<std::string> out;
    for (const auto& extension : extensions) out.push_back(fileName(stem, extension));
    return out;
}

} // namespace

std::optional<std::string> value(NameToken token, const OriginalFacts& facts, int64_t number) {
    switch (token) {
    case NameToken::year: case NameToken::month: case NameToken::monthName: case NameToken::day:
    case NameToken::date: case NameToken::time: case NameToken::weekday:
        if (!facts.creationDate) return std::nullopt;
        return formatDate(token, facts);
    case NameToken::name: return trimmed(Paths::stem(facts.originalName));
    case NameToken::number: {
        char buffer[32];
        // Four digits is a minimum width, not a limit: 7 gives "0007" and 12345 stays whole.
        std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(std::max<int64_t>(number, 1)));
        return buffer;
    }
    case NameToken::photosID: {
        if (!facts.photosIdentifier) return std::nullopt;
        std::string_view id = *facts.photosIdentifier;
        // Keeps the part before the first slash; without a slash, find returns npos and substr
        // keeps the whole identifier.
        id = id.substr(0, id.find('/'));
        auto chars = graphemes(id);
        // The characters are views into id, so the ninth one's address marks the byte where the
        // first eight end. "ABCDEFGH-12/L0" ends up as "abcdefgh".
        if (chars.size() > 8) id = id.substr(0, static_cast<size_t>(chars[8].data() - id.data()));
        return trimmed(lowercased(id));
    }
    case NameToken::format: return trimmed(uppercased(Paths::extension(facts.originalName)));
    case NameToken::camera: return facts.camera ? trimmed(*facts.camera) : std::nullopt;
    case NameToken::lens: return facts.lens ? trimmed(*facts.lens) : std::nullopt;
    case NameToken::kind: return rawValue(facts.kind);
    case NameToken::favorite: return facts.isFavorite ? std::optional<std::string>("Favorite") : std::nullopt;
    case NameToken::album: {
        std::optional<std::string> first;
        for (const auto& album : facts.albums) {
            auto name = trimmed(album);
            // Strictly smaller only, so the earliest of equal names wins as in a stable sort.
            if (name && (!first || localizedStandardCompare(*name, *first) < 0)) first = name;
        }
        return first;
    }
    case NameToken::rating: {
        if (facts.rating < 1) return std::nullopt;
        std::string stars;
        // Ratings above 5 are capped at five stars.
        for (int64_t i = 0; i < std::min<int64_t>(facts.rating, 5); ++i) stars += "\u2605";
        return stars;
    }
    case NameToken::resolution: return resolution(facts);
    case NameToken::orientation:
        if (facts.pixelWidth < 1 || facts.pixelHeight < 1) return std::nullopt;
        if (facts.pixelWidth == facts.pixelHeight) return "Square";
        return facts.pixelHeight < facts.pixelWidth ? "Horizontal" : "Vertical";
    }
    return std::nullopt;
}

std::string render(const NameTemplate& nameTemplate, const OriginalFacts& facts, int64_t number) {
    std::vector<std::string> pieces;
    bool skipSeparator = false; // set after an empty token at the start or after another empty token
    bool undated = false;
    bool followsText = false;
    // With no rating, name, " - ", rating, " ", year gives "IMG 2024": the empty token removes the
    // " - " before it and the space after it stays. With rating, " - ", name there is nothing
    // before the empty token, so skipSeparator drops the " - " that follows.
    for (const auto& part : nameTemplate.parts) {
        if (const std::string* text = part.asText()) {
            if (skipSeparator && isSeparator(*text)) {
                skipSeparator = false;
                // Must be cleared here because this text was not added. An empty token next would
                // otherwise look at pieces.back() while pieces may be empty.
                followsText = false;
                continue;
            }
            pieces.push_back(*text);
            skipSeparator = false;
            followsText = true;
            continue;
        }
        const NameToken token = *part.asToken();
        std::string text;
        if (isDateToken(token) && !facts.creationDate) {
            // Only the first date token speaks for the missing date. Year, "-", month, "-", day
            // gives just "Undated", as each later token comes out empty and removes the dash
            // before it.
            if (!undated) text = "Undated";
            undated = true;
        } else if (auto v = value(token, facts, number)) {
            text = *v;
        } else if (auto p = placeholder(token)) {
            text = *p;
        }
        if (!text.empty()) {
            pieces.push_back(std::move(text));
            skipSeparator = false;
        } else if (followsText) {
            // followsText means the text part just before was added, so pieces has a last element.
            // Text that is more than a separator, such as "Trip ", stays.
            if (isSeparator(pieces.back())) pieces.pop_back();
        } else {
            skipSeparator = pieces.empty() || skipSeparator;
        }
        followsText = false;
    }
    std::string joined;
    for (const auto& piece : pieces) joined += piece;
    return std::string(trimmedScalars(joined, isSpaceOrTab));
}

std::string sanitize(std::string_view input, size_t maxBytes) {
    // Normalising comes first because it can change the byte count that maxBytes is checked
    // against.
    const std::string text = normalizedNFC(input);
    std::string out;
    out.reserve(text.size());
    auto appendSpace = [&] {
        // Runs of spaces and control characters shrink to one space; one at the very start is
        // removed by trimName.
        if (out.empty() || out.back() != ' ') out += ' ';
    };
    for (std::string_view c : graphemes(text)) {
        if (c.size() == 1 && isForbidden(static_cast<unsigned char>(c[0]))) {
            out += '-';
        } else if (anyScalar(c, isControlOrFormat)) {
            appendSpace();
        } else if (anyScalar(c, isForbidden)) {
            // A slash or colon carrying a combining mark is still a path character.
            out += '-';
        } else if (c == " ") {
            appendSpace();
        } else {
            out += c;
        }
    }
    out = trimName(std::move(out));
    // The cut can expose a dot or space at the end, so the name is trimmed again. Trimming only
    // shortens it, so the limit still holds.
    if (out.size() > maxBytes) out = trimName(std::string(prefixFittingBytes(out, maxBytes)));
    return out;
}

std::vector<std::string> folderComponents(const OriginalsLayout& layout, const OriginalFacts& facts) {
    std::vector<std::string> out;
    for (const auto& folder : layout.activeFolders()) {
        // Folders have no running number; value raises the 0 to 1, so a number token here reads
        // "0001".
        std::string name = sanitize(render(folder, facts, 0), folderNameMaxBytes);
        out.push_back(name.empty() ? emptyFolderName(folder) : name);
    }
    return out;
}

std::string stem(const OriginalsLayout& layout, const OriginalFacts& facts, int64_t number) {
    std::string result = sanitize(render(layout.name, facts, number), stemMaxBytes);
    // The original's own name steps in when the template yields nothing usable, and "Untitled"
    // when that name is unusable too.
    if (result.empty()) result = sanitize(Paths::stem(facts.originalName), stemMaxBytes);
    if (result.empty()) result = "Untitled";
    return result;
}

std::string fileName(const std::string& stem, const std::string& extension) {
    return extension.empty() ? stem : stem + "." + extension;
}

std::string freeStem(const std::string& stem, const std::vector<std::string>& extensions,
                     const std::function<bool(const std::string&)>& isTaken) {
    // A candidate counts only if its name is free with every extension, so files stored together
    // keep one shared stem.
    auto isFree = [&](const std::string& candidate) {
        auto names = fileNames(candidate, extensions);
        return std::none_of(names.begin(), names.end(), isTaken);
    };
    // The counter and the longest extension must fit in a file name with the stem, so a long stem
    // gives way rather than the name failing with "File name too long".
    size_t longestExtension = 0;
    for (const auto& extension : extensions)
        longestExtension = std::max(longestExtension, extension.empty() ? 0 : extension.size() + 1);
    auto withSuffix = [&](const std::string& suffix) {
        const size_t fixed = suffix.size() + longestExtension;
        // The sizes are unsigned, so the comparison prevents a wrap to a huge room when suffix and
        // extension alone fill the limit.
        const size_t room = fixed < fileNameMaxBytes ? fileNameMaxBytes - fixed : 0;
        // Only the stem is shortened, never the counter, so successive candidates stay distinct.
        // For suffix " 2" and extension "heic", 7 bytes are set aside.
        return trimName(std::string(prefixFittingBytes(stem, room))) + suffix;
    };
    if (std::string plain = withSuffix(""); isFree(plain)) return plain;
    // Ends only when isTaken reports a candidate's names as free, so a test that says taken to
    // everything would loop forever.
    for (int64_t counter = 2;; ++counter) {
        std::string candidate = withSuffix(" " + std::to_string(counter));
        if (isFree(candidate)) return candidate;
    }
}

std::vector<OriginalsLayout::Planned> plan(const OriginalsLayout& layout,
                                           const std::vector<OriginalsLayout::Sample>& samples) {
    std::set<std::string> takenPaths;
    std::map<std::string, std::set<std::string>> usedStems;
    std::vector<OriginalsLayout::Planned> out;
    for (const auto& sample : samples) {
        auto folders = folderComponents(layout, sample.facts);
        std::string folderPath;
        for (size_t i = 0; i < folders.size(); ++i) folderPath += (i ? "/" : "") + folders[i];
        // Lowercased for the lookups only, so folders differing just in case share numbering and
        // taken names; the planned folders keep their spelling.
        folderPath = lowercased(folderPath);

        auto& stems = usedStems[folderPath];
        // Counts the stems already given out in this folder, so it must be read before the new
        // stem is inserted. The first sample gets 1, the next 2.
        const auto number = static_cast<int64_t>(stems.size()) + 1;
        std::string chosen = freeStem(stem(layout, sample.facts, number), sample.extensions, [&](const std::string& name) {
            return takenPaths.count(folderPath + "/" + lowercased(name)) > 0;
        });
        auto files = fileNames(chosen, sample.extensions);
        // Every file is recorded before the next sample is handled; a second "IMG_1" with the same
        // extension in this folder then becomes "IMG_1 2".
        for (const auto& file : files) takenPaths.insert(folderPath + "/" + lowercased(file));
        stems.insert(lowercased(chosen));
        out.push_back({std::move(folders), std::move(files), sample.facts});
    }
    return out;
}

} // namespace shrinkwell::OriginalsNaming
