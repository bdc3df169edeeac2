/*
 * Holds a working copy of a layout as rows of template parts and applies the edits a view asks
 * for. Drag strings are built by DragPayload and read back by drop, which hands new tokens and
 * texts to insert and moves existing parts itself. An edit that passes its bounds checks ends in
 * the changed signal; a refused one leaves state and signal alone. Rows may be raw while a text is
 * inserted or typed, so that the edited index stays right, and are normalised through setParts
 * when the edit finishes or a part is removed or moved.
 */
#include "appmodel/layout/OriginalsLayoutEditorModel.h"

#include <algorithm>
#include <charconv>

namespace shrinkwell {

namespace {

constexpr std::string_view tokenPrefix = "pb-token:";
constexpr std::string_view textPrefix = "pb-text:";
constexpr std::string_view partPrefix = "pb-part:";

// The whole text must be one int: "12a", an empty text and a number too large for int all give
// nothing. A minus sign is accepted, so "-1" yields -1 and callers have to check the range
// themselves.
std::optional<int> decimal(std::string_view text) {
    int value = 0;
    if (text.empty()) return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// How a parsed template holds its parts: text without braces or slashes (a slash would open a
// folder of its own), no empty texts, no two texts in a row. The string form drops braces from
// text, so parsing it back gives exactly that.
std::vector<TemplatePart> normalised(const std::vector<TemplatePart>& parts) {
    std::vector<TemplatePart> cleaned;
    cleaned.reserve(parts.size());
    for (const auto& part : parts) {
        if (const std::string* text = part.asText()) {
            std::string kept = *text;
            std::erase(kept, '/');
            cleaned.push_back(TemplatePart::text(std::move(kept)));
        } else {
            cleaned.push_back(part);
        }
    }
    // Neighbouring texts run together in the string form, so "a/b" followed by "-" comes back from
    // the parser as the single text "ab-".
    return NameTemplate(NameTemplate(std::move(cleaned)).string()).parts;
}

// "pb-part:<key>:<index>", empty pieces dropped; anything else is no part.
std::optional<std::pair<TemplateField, int>> partPayload(std::string_view payload) {
    if (!payload.starts_with(partPrefix)) return std::nullopt;
    std::string_view rest = payload.substr(partPrefix.size());
    std::vector<std::string_view> pieces;
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string_view piece = rest.substr(0, colon);
        if (!piece.empty()) pieces.push_back(piece);
        // This must come before the next line: npos + 1 wraps to 0, so nothing would be cut off
        // and the loop would never end.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    // "pb-part:folder2:1" leaves "folder2" and "1", which is part 1 of folder level 2. Whether
    // that row and part exist is for the caller to check.
    if (pieces.size() != 2) return std::nullopt;
    auto field = TemplateField::fromKey(pieces[0]);
    auto index = decimal(pieces[1]);
    if (!field || !index) return std::nullopt;
    return std::pair{*field, *index};
}

} // namespace

std::string TemplateField::key() const {
    return folder ? "folder" + std::to_string(*folder) : std::string("name");
}

std::optional<TemplateField> TemplateField::fromKey(std::string_view key) {
    if (key == "name") return name();
    constexpr std::string_view folderWord = "folder";
    if (!key.starts_with(folderWord)) return std::nullopt;
    std::string_view rest = key.substr(folderWord.size());
    if (rest.starts_with('+')) return std::nullopt;
    auto index = decimal(rest);
    if (!index) return std::nullopt;
    return level(*index);
}

std::string DragPayload::token(NameToken token) { return std::string(tokenPrefix) + rawValue(token); }
std::string DragPayload::text(std::string_view text) { return std::string(textPrefix) + std::string(text); }
std::string DragPayload::part(const TemplateField& field, int index) {
    return std::string(partPrefix) + field.key() + ":" + std::to_string(index);
}

OriginalsLayoutEditorModel::OriginalsLayoutEditorModel(OriginalsLayout layout) : layout_(std::move(layout)) {
    // Gives a layout without levels two to start from, even when folders are turned off, so that
    // there are rows to show and edit. usesFolders itself is left as it came.
    if (layout_.folders.empty()) layout_.folders = {NameTemplate("{year}"), NameTemplate("{year}-{month}")};
    focus_ = layout_.usesFolders ? TemplateField::level(0) : TemplateField::name();
}

// Negative indices are tested because a key such as "folder-1" parses. usesFolders plays no part:
// levels stay addressable while folders are turned off.
bool OriginalsLayoutEditorModel::exists(const TemplateField& field) const {
    return field.isName() || (*field.folder >= 0 && *field.folder < static_cast<int>(layout_.folders.size()));
}

// A preset or a removed level can take away the row that focus or editing names.
void OriginalsLayoutEditorModel::clampFocus() {
    if (editing_ && !exists(editing_->field)) editing_.reset();
    if (exists(focus_)) return;
    // Falls back to the deepest level left: focus on level 3 of a layout that now has two levels
    // moves to level 1.
    if (layout_.folders.empty()) focus_ = TemplateField::name();
    else focus_ = TemplateField::level(static_cast<int>(layout_.folders.size()) - 1);
}

void OriginalsLayoutEditorModel::setLayout(OriginalsLayout layout) {
    layout_ = std::move(layout);
    clampFocus();
    changed();
}

void OriginalsLayoutEditorModel::setFocus(const TemplateField& field) {
    if (!exists(field) || field == focus_) return;
    focus_ = field;
    changed();
}

void OriginalsLayoutEditorModel::beginEditing(const TemplateField& field, int index) {
    auto row = parts(field);
    // A missing row reads as empty, so the range check also refuses a field that does not exist.
    if (index < 0 || index >= static_cast<int>(row.size()) || !row[index].asText()) return;
    editing_ = Editing{field, index};
    changed();
}

std::vector<TemplatePart> OriginalsLayoutEditorModel::parts(const TemplateField& field) const {
    if (field.isName()) return layout_.name.parts;
    if (!exists(field)) return {};
    return layout_.folders[*field.folder].parts;
}

// Stores the parts as given, with empty or adjacent texts kept apart. It is also where setParts
// ends up, so both signal exactly once for an existing row.
void OriginalsLayoutEditorModel::setRaw(const std::vector<TemplatePart>& parts, const TemplateField& field) {
    if (!exists(field)) return;
    (field.isName() ? layout_.name : layout_.folders[*field.folder]) = NameTemplate(parts);
    changed();
}

void OriginalsLayoutEditorModel::setParts(const std::vector<TemplatePart>& parts, const TemplateField& field) {
    setRaw(normalised(parts), field);
}

void OriginalsLayoutEditorModel::typeText(const std::string& text) {
    if (!editing_) return;
    auto row = parts(editing_->field);
    // The layout may have been replaced since the edit began, leaving a shorter row than the index
    // expects.
    if (editing_->index < 0 || editing_->index >= static_cast<int>(row.size())) return;
    row[editing_->index] = TemplatePart::text(text);
    setRaw(row, editing_->field);
}

void OriginalsLayoutEditorModel::insert(const TemplatePart& part, const TemplateField& field, std::optional<int> index) {
    // A row that is gone takes nothing, and no state changes as if it had.
    if (!exists(field)) return;
    auto row = parts(field);
    int count = static_cast<int>(row.size());
    int p = index ? std::clamp(*index, 0, count) : count;
    // Two tokens in a row would print without a gap, so a space goes between them. Dropping a
    // token at 1 after a token at 0 puts the space at 1 and the new token at 2, which is why p
    // moves on.
    if (part.asToken() && p > 0 && row[p - 1].asToken()) {
        row.insert(row.begin() + p, TemplatePart::text(" "));
        ++p;
    }
    row.insert(row.begin() + p, part);
    // Putting something into a folder row turns folders on; an insert into the file name leaves
    // the switch as it is.
    if (!field.isName()) layout_.usesFolders = true;
    (field.isName() ? layout_.name : layout_.folders[*field.folder]) = NameTemplate(row);
    focus_ = field;
    // The new text is opened for typing at its final place. The row was stored raw for this
    // reason: joining it with a neighbouring text would make p point elsewhere.
    if (part.asText()) editing_ = Editing{field, p};
    changed();
}

void OriginalsLayoutEditorModel::remove(int index, const TemplateField& field) {
    auto row = parts(field);
    if (index < 0 || index >= static_cast<int>(row.size())) return;
    // Has to be read before the erase, after which the index names another part or none.
    bool wasToken = row[index].asToken() != nullptr;
    row.erase(row.begin() + index);
    if (wasToken) {
        auto separatorAt = [&](const TemplatePart& p) { return p.asText() && isSeparator(*p.asText()); };
        // Clears a separator left dangling at either end: removing the second token of token, "-",
        // token leaves just the first. The emptiness check is repeated because the first step may
        // have removed the last part.
        if (!row.empty() && separatorAt(row.back())) row.pop_back();
        if (!row.empty() && separatorAt(row.front())) row.erase(row.begin());
    }
    setParts(row, field);
}

void OriginalsLayoutEditorModel::finishEditing() {
    if (!editing_) return;
    TemplateField field = editing_->field;
    // Closed before the row is written, so that listeners to the signal from setParts already see
    // no edit. The field was copied out first because the reset destroys it.
    editing_.reset();
    if (exists(field)) setParts(parts(field), field);
    else changed();
}

void OriginalsLayoutEditorModel::addLevel() {
    // Tested with >= because a layout handed in from outside may already hold more than maxLevels.
    if (static_cast<int>(layout_.folders.size()) >= maxLevels) return;
    layout_.folders.emplace_back();
    layout_.usesFolders = true;
    focus_ = TemplateField::level(static_cast<int>(layout_.folders.size()) - 1);
    changed();
}

void OriginalsLayoutEditorModel::removeLevel(int index) {
    if (index < 0 || index >= static_cast<int>(layout_.folders.size())) return;
    // The levels after it move up one place: an edit held by index would land in another row.
    if (editing_ && editing_->field.folder && *editing_->field.folder >= index) finishEditing();
    layout_.folders.erase(layout_.folders.begin() + index);
    if (layout_.folders.empty()) {
        layout_.usesFolders = false;
        focus_ = TemplateField::name();
    } else {
        // Focus goes to the level above the removed one: removing level 2 focuses level 1.
        // Removing level 0 focuses the level that has just moved up into its place.
        focus_ = TemplateField::level(std::max(index - 1, 0));
    }
    changed();
}

void OriginalsLayoutEditorModel::drop(std::string_view payload, const TemplateField& field, int index) {
    if (payload.starts_with(tokenPrefix)) {
        NameToken token;
        if (fromRaw(payload.substr(tokenPrefix.size()), &token)) {
            insert(TemplatePart::token(token), field, index);
            return;
        }
    }
    if (payload.starts_with(textPrefix)) {
        insert(TemplatePart::text(std::string(payload.substr(textPrefix.size()))), field, index);
        return;
    }
    auto source = partPayload(payload);
    // The target is checked before anything is taken out; otherwise a part dropped on a missing
    // row would vanish from its source.
    if (!source || !exists(field)) return;
    auto [from, s] = *source;
    auto sourceRow = parts(from);
    if (s < 0 || s >= static_cast<int>(sourceRow.size())) return;
    TemplatePart moved = sourceRow[s];
    sourceRow.erase(sourceRow.begin() + s);
    if (from == field) {
        // The index counts the row with the dragged part still in it. Dragging part 0 of a, b, c
        // to index 2 therefore inserts at 1 once a is out, giving b, a, c.
        int at = s < index ? index - 1 : index;
        at = std::clamp(at, 0, static_cast<int>(sourceRow.size()));
        sourceRow.insert(sourceRow.begin() + at, moved);
        focus_ = field;
        setParts(sourceRow, field);
        return;
    }
    focus_ = field;
    // The source is stored first and the target second, each with its own signal, so listeners see
    // one moment in which the part is in neither row.
    setParts(sourceRow, from);
    auto target = parts(field);
    int at = std::clamp(index, 0, static_cast<int>(target.size()));
    target.insert(target.begin() + at, moved);
    setParts(target, field);
}

// Only a part taken from a row means anything here, and dropping it deletes it; tokens and texts
// from the palette are ignored.
void OriginalsLayoutEditorModel::dropOnPalette(std::string_view payload) {
    if (auto source = partPayload(payload)) remove(source->second, source->first);
}

bool OriginalsLayoutEditorModel::isSeparator(std::string_view text) {
    if (text.empty()) return false;
    static constexpr std::string_view middleDot = "\u00B7";
    while (!text.empty()) {
        // The middle dot takes more than one byte in UTF-8, so it is matched whole before the
        // single-byte characters. " · " is a separator, "-a" is not.
        if (text.starts_with(middleDot)) {
            text.remove_prefix(middleDot.size());
            continue;
        }
        if (std::string_view(" -_.,").find(text.front()) == std::string_view::npos) return false;
        text.remove_prefix(1);
    }
    return true;
}

} // namespace shrinkwell
