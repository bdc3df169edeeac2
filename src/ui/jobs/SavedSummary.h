#pragma once
// The summary above the Completed list: the bytes saved painted in the brand gradient, how much
// smaller the copies are, the counts behind it, and the savings bar.
#include "appmodel/jobs/CompletedTexts.h"
#include "appmodel/jobs/HeldSpace.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace shrinkwell {

class HeldSpaceLine;
class InfoButton;
class SavedAmount;
class SavingsBar;

class SavedSummary final : public QWidget {
    Q_OBJECT
public:
    explicit SavedSummary(QWidget* parent = nullptr);
    void setStatistics(const QueueManager::Statistics& stats);
    // Where saved space is still held ("80.2 MB kept in Originals · …"); hidden when empty.
    void setHeld(const HeldSpace& held);
    QString heldText() const;
    // A widget at the row's trailing end (the layout picker and the screen's buttons). When the
    // row cannot hold them beside the figure, they move to a line of their own below it.
    void addTrailing(QWidget* widget);
    bool trailingWrapped() const;

    const CompletedTexts::Summary& summary() const { return summary_; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();

    CompletedTexts::Summary summary_;
    SavedAmount* amount_;
    QLabel* smaller_;
    InfoButton* info_;
    SavingsBar* bar_;
    HeldSpaceLine* held_;
    QHBoxLayout* row_;
    QWidget* trailing_;
    QHBoxLayout* trailingRow_; // the line below the figure, while the trailing widgets wrap
};

} // namespace shrinkwell
