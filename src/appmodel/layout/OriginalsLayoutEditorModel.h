#pragma once
// The editing state of the originals layout editor: a working copy of the layout, the highlighted
// row, the text part being typed into, and every edit the editor's views ask for. The drag payloads
// of tiles and chips are plain strings: "pb-token:<token>", "pb-text:<text>", "pb-part:<row>:<index>".
#include "model/settings/OriginalsLayout.h"
#include "runtime/Signal.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

// Which row of the layout an edit addresses: a folder level (by index) or the file name.
struct TemplateField {
    std::optional<int> folder; // absent: the file-name row

    static TemplateField name() { return {}; }
    static TemplateField level(int index) { return {index}; }
    bool isName() const { return !folder; }
    // "name", or "folder" and the index ("folder2").
    std::string key() const;
    // Exactly "name", or "folder" followed by a non-empty decimal integer.
    static std::optional<TemplateField> fromKey(std::string_view key);
    bool operator==(const TemplateField&) const = default;
};

namespace DragPayload {
std::string token(NameToken token);
std::string text(std::string_view text);
std::string part(const TemplateField& field, int index);
} // namespace DragPayload

class OriginalsLayoutEditorModel {
public:
    struct Editing {
        TemplateField field;
        int index = 0;
        bool operator==(const Editing&) const = default;
    };
    static constexpr int maxLevels = 5;

    explicit OriginalsLayoutEditorModel(OriginalsLayout layout);

    const OriginalsLayout& layout() const { return layout_; }
    // The preset controls write the layout directly; focus and editing are kept valid for it.
    void setLayout(OriginalsLayout layout);
    const TemplateField& focus() const { return focus_; }
    void setFocus(const TemplateField& field);
    const std::optional<Editing>& editing() const { return editing_; }
    // A click on a text chip; ignored for a part that is not text.
    void beginEditing(const TemplateField& field, int index);

    // A folder row outside the layout reads as empty and ignores writes.
    std::vector<TemplatePart> parts(const TemplateField& field) const;
    void setParts(const std::vector<TemplatePart>& parts, const TemplateField& field);
    void setRaw(const std::vector<TemplatePart>& parts, const TemplateField& field);
    // Typing in the text chip being edited: kept raw so that the index stays put.
    void typeText(const std::string& text);

    void insert(const TemplatePart& part, const TemplateField& field, std::optional<int> index = std::nullopt);
    void remove(int index, const TemplateField& field);
    void finishEditing();
    void addLevel();
    void removeLevel(int index);
    void drop(std::string_view payload, const TemplateField& field, int index);
    void dropOnPalette(std::string_view payload);

    // Not empty and made only of space, "-", "_", ".", "," and "·".
    static bool isSeparator(std::string_view text);

    // After every change of layout, focus or editing.
    Signal<> changed;

private:
    bool exists(const TemplateField& field) const;
    void clampFocus();

    OriginalsLayout layout_;
    TemplateField focus_;
    std::optional<Editing> editing_;
};

} // namespace shrinkwell
