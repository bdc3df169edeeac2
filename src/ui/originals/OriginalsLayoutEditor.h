#pragma once
// The content of the "Originals Folder Layout" window: presets, the tile palette, one row per folder
// level and the file-name row on the left, the tree of where sample originals would go on the
// right, and Cancel and Done below. It edits a private copy; only Done hands the layout over.
#include "appmodel/layout/OriginalsLayoutEditorModel.h"
#include "appmodel/layout/OriginalsSamples.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;

namespace shrinkwell {

class FolderPresetPicker;
class OriginalsTreePreview;
class TemplateFieldView;
class TokenPalette;

class OriginalsLayoutEditor : public QWidget {
    Q_OBJECT

public:
    using OnDone = std::function<void(const OriginalsLayout&)>;

    OriginalsLayoutEditor(const OriginalsLayout& layout, std::shared_ptr<OriginalsSamples> samples, OnDone onDone,
                          std::function<void()> onCancel, QWidget* parent = nullptr);

    OriginalsLayoutEditorModel& model() { return model_; }
    // A text part still being typed is finished first, so the layout handed over is the tidy one.
    void done();
    void cancel();

    FolderPresetPicker* presetPicker() const { return presets_; }
    TokenPalette* palette() const { return palette_; }
    QWidget* levelsBlock() const { return levelsBlock_; }
    TemplateFieldView* levelRow(int index) const;
    int levelRowCount() const { return static_cast<int>(levels_.size()); }
    QToolButton* removeLevelButton(int index) const;
    QToolButton* addLevelButton() const { return addLevel_; }
    TemplateFieldView* nameRow() const { return nameRow_; }
    QToolButton* nameMenuButton() const { return nameMenu_; }
    OriginalsTreePreview* preview() const { return preview_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* cancelButton() const { return cancel_; }

    static const QString& help();

    // Both columns at their widths, and tall enough to show the whole left column: the window bounds
    // it by the screen, where the left column scrolls and the Cancel and Done row stays in view.
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Level {
        QWidget* row;
        TemplateFieldView* field;
        QToolButton* remove;
    };

    QWidget* buildLeft();
    QWidget* buildLevels();
    QWidget* buildName();
    QWidget* buildBottomBar();
    void refresh();
    void syncLevels();
    void refreshPreview();

    OriginalsLayoutEditorModel model_;
    std::shared_ptr<OriginalsSamples> samples_;
    OnDone onDone_;
    std::function<void()> onCancel_;
    FolderPresetPicker* presets_ = nullptr;
    TokenPalette* palette_ = nullptr;
    QWidget* levelsBlock_ = nullptr;
    QVBoxLayout* levelsLayout_ = nullptr;
    std::vector<Level> levels_;
    QToolButton* addLevel_ = nullptr;
    QSpacerItem* addIndent_ = nullptr;
    QWidget* leftContent_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    TemplateFieldView* nameRow_ = nullptr;
    QToolButton* nameMenu_ = nullptr;
    OriginalsTreePreview* preview_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* cancel_ = nullptr;
    Connection modelObserver_;
    Connection samplesObserver_;
};

} // namespace shrinkwell
