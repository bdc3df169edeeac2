#pragma once
// The Compare window between resolving the video and playing the samples: the thumbnail, the
// compared range, the variant list and the encode action; while samples encode, progress and
// Cancel. It shows a ComparisonSession and forwards the user's choices to it.
#include "appmodel/compare/ComparisonSession.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QVBoxLayout;

namespace shrinkwell {

class Spinner;
class SymbolLabel;
class ThumbnailSource;
class ThumbnailView;
class VariantRow;

class ComparisonSetupScreen : public QWidget {
    Q_OBJECT

public:
    ComparisonSetupScreen(ComparisonSession& session, ThumbnailSource* thumbnails, QWidget* parent = nullptr);

    // Everything from the session, in place.
    void refresh();
    // The encode or download action, as Return presses it; false when it is not available.
    bool triggerDefaultAction();

    QPushButton* actionButton() const { return action_; }
    QPushButton* addButton() const { return add_; }
    QComboBox* lengthPicker() const { return lengthPicker_; }
    QSlider* startSlider() const { return startSlider_; }
    QList<VariantRow*> rows() const { return rows_; }

private:
    void refreshRows();
    void refreshAction();

    ComparisonSession& session_;
    QStackedWidget* faces_;
    // Working face.
    QLabel* status_;
    // Form.
    ThumbnailView* thumbnail_;
    QSlider* startSlider_;
    QLabel* caption_;
    QComboBox* lengthPicker_;
    QVBoxLayout* rowsBox_;
    QList<VariantRow*> rows_;
    QPushButton* add_;
    SymbolLabel* notice_;
    QLabel* failure_;
    QLabel* downloadText_;
    QPushButton* action_;
    bool needsDownload_ = false;
};

} // namespace shrinkwell
