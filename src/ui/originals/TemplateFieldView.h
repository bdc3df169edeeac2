#pragma once
// One editable row of the layout editor, a folder level or the file name: its parts as a wrapping
// line of chips, the drop target for tiles and chips with a caret where a drop would land, a remove
// button on the chip under the pointer, and the pop-up in which a text part is typed. Every edit
// goes through the editor model.
#include "appmodel/layout/OriginalsLayoutEditorModel.h"
#include "runtime/Signal.h"
#include "ui/originals/TextPartEditor.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QToolButton;

namespace shrinkwell {

class FlowLayout;
class PaletteTile;
class SymbolLabel;

class TemplateFieldView : public QWidget {
    Q_OBJECT

public:
    TemplateFieldView(OriginalsLayoutEditorModel& model, TemplateField field, QString placeholder,
                      QWidget* parent = nullptr);
    ~TemplateFieldView() override;

    const TemplateField& field() const { return field_; }
    // What Return in a text part's pop-up goes on to do once the edit is finished.
    void setSubmit(std::function<void()> submit) { submit_ = std::move(submit); }

    // Where a drop at `point` lands: before the first chip whose line the point is on (down to 3
    // points below it) and whose middle lies right of the point; after the last part otherwise.
    // Chips not measured yet are skipped.
    static int insertionIndex(QPoint point, const std::map<int, QRect>& frames, int count);
    // The caret for an insertion index: left of the chip that would follow, else right of the one
    // before, else at the start of an empty row.
    static QRect caretRect(int index, const std::map<int, QRect>& frames);

    // The chips' frames in this row's coordinates, by part index.
    std::map<int, QRect> frames() const;
    std::optional<int> insertion() const { return insertion_; }
    std::optional<int> hovered() const { return hovered_; }
    bool isHighlighted() const;
    PaletteTile* chip(int index) const;
    int chipCount() const { return static_cast<int>(parts_.size()); }
    QToolButton* removeButton() const { return remove_; }
    SymbolLabel* placeholderLabel() const { return placeholder_; }
    TextPartEditor* textEditor() const { return editor_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();
    void showParts(const std::vector<TemplatePart>& parts);
    void syncEditor();
    void openEditor(int index);
    void setHovered(std::optional<int> index);
    bool pointerOver(const QWidget* widget) const;
    void placeRemoveButton();
    void showMenu(int index, QPoint at);

    OriginalsLayoutEditorModel& model_;
    TemplateField field_;
    std::function<void()> submit_;
    FlowLayout* flow_;
    SymbolLabel* placeholder_;
    QToolButton* remove_;
    std::vector<TemplatePart> parts_;
    std::vector<PaletteTile*> tiles_; // reused; the ones past the parts are hidden
    std::optional<int> insertion_;
    std::optional<int> hovered_;
    QPointer<TextPartEditor> editor_;
    bool closingEditor_ = false;
    Connection observer_;
};

} // namespace shrinkwell
