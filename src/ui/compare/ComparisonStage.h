#pragma once
// The comparison's stage: the columns playing in step, a click layer, and over them the chrome (a
// header bar with the layout, the column chips, the notice, notes, queueing and full screen; the
// range chip; the transport controls), which fades out while playing when the pointer rests.
#include "appmodel/compare/ComparisonSession.h"

#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QVariantAnimation;

namespace shrinkwell {

class ChipStrip;

class ComparisonPictures;
class InfoButton;
class SymbolLabel;

class ComparisonStage : public QWidget {
    Q_OBJECT

public:
    explicit ComparisonStage(ComparisonSession& session, QWidget* parent = nullptr);

    // The session changed: new columns, another layout or column, the chrome, the notice.
    void refresh();
    // The comparison changed: playing, position, loop, mute.
    void refreshTransport();
    // The stage's keys; true when the key was one of them.
    bool handleKey(QKeyEvent* event);

    ComparisonPictures* pictures() const { return pictures_; }
    QWidget* header() const { return header_; }
    QWidget* controls() const { return controls_; }
    QToolButton* playButton() const { return play_; }
    QSlider* positionSlider() const { return position_; }
    QPushButton* queueButton() const { return queue_; }
    QToolButton* queueMenu() const { return queueMenu_; }
    QToolButton* addButton() const { return add_; }
    InfoButton* notesButton() const { return notes_; }
    ChipStrip* chipsBox() const { return chips_; }
    double chromeOpacity() const { return chromeOpacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeControls();
    QToolButton* iconButton(QWidget* parent, const QString& accessibleName, const QString& help);
    void rebuildChips();
    void refreshHeader();
    void refreshIcons();
    void setChromeOpacity(double opacity);
    void toggleFullScreen();
    void placeLayers();

    ComparisonSession& session_;
    ComparisonPictures* pictures_;
    QWidget* clickLayer_;
    QWidget* header_ = nullptr;
    QLabel* rangeChip_ = nullptr;
    QWidget* controls_ = nullptr;
    // Header.
    QWidget* layoutPicker_ = nullptr;
    QButtonGroup* layoutGroup_ = nullptr;
    ChipStrip* chips_ = nullptr;
    QList<QToolButton*> chipButtons_;
    SymbolLabel* notice_ = nullptr;
    InfoButton* notes_ = nullptr;
    QPushButton* queue_ = nullptr;
    QToolButton* queueMenu_ = nullptr;
    QToolButton* fullScreen_ = nullptr;
    // Controls.
    QToolButton* play_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QSlider* position_ = nullptr;
    QLabel* time_ = nullptr;
    QToolButton* loop_ = nullptr;
    QToolButton* mute_ = nullptr;
    QToolButton* add_ = nullptr;
    QPushButton* change_ = nullptr;

    std::size_t shownSlots_ = 0;
    const void* shownFirstPlayer_ = nullptr;
    double chromeOpacity_ = 1;
    bool chromeTarget_ = true;
    QVariantAnimation* fade_;
};

} // namespace shrinkwell
