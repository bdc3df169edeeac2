#pragma once
// The caption over a photo on the preview's stage: which version is chosen, whether the stage
// really shows it, what it weighs and its key; for a Live Photo a second chip that plays its video.
// Falls back to a compact chip when the full one does not fit.
#include "appmodel/preview/PhotoStageCaption.h"

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace shrinkwell {

class PhotoStageLabel : public QWidget {
    Q_OBJECT
public:
    explicit PhotoStageLabel(QWidget* parent = nullptr);

    void set(const PhotoStageCaption& caption, std::optional<int> number, bool isPlayingLive);
    // Chooses the full or the compact chip for the width offered.
    void fitWidth(int width);
    QString titleText() const;
    QString statusText() const;
    bool isCompact() const { return compact_; }
    QToolButton* playButton() const { return play_; }

Q_SIGNALS:
    void playToggled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();

    PhotoStageCaption caption_;
    std::optional<int> number_;
    bool playing_ = false;
    bool compact_ = false;
    QWidget* chip_;
    QLabel* live_;
    QWidget* spinner_;
    QLabel* title_;
    QLabel* detail_;
    QLabel* warning_;
    QWidget* keyCap_;
    QWidget* liveChip_;
    QLabel* liveText_;
    QToolButton* play_;
};

} // namespace shrinkwell
