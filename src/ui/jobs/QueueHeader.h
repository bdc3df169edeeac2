#pragma once
// The header above the Queue list: what the queue is doing, the remaining time, the run controls,
// the progress of the run, the quiet-mode row with the sensors, and a banner when the queue file
// cannot be changed or saved.
#include "ui/base/UiContext.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace shrinkwell {

class InfoButton;
class SavingsBar;
class SymbolLabel;

class QueueHeader final : public QWidget {
    Q_OBJECT
public:
    QueueHeader(const UiContext& context, QWidget* parent = nullptr);

    // Reads the queue, the settings and the governor again.
    void refresh();

    QLabel* statusLabel() const { return status_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* cancelButton() const { return cancel_; }
    QCheckBox* quietModeBox() const { return quiet_; }
    InfoButton* quietInfoButton() const { return quietInfo_; }
    QLabel* banner() const { return banner_; }
    SavingsBar* progressBar() const { return progress_; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pressStart();
    void restyle();
    // The buttons' symbols in the palette, Pause or Start: set only when either changes, since
    // setting an icon, even the same, lays the header out again.
    void showIcons(bool pause);
    // A change of the queue often sends several signals: the header reads it once per event-loop turn.
    void scheduleRefresh();
    // Cancel's title, or its symbol alone: whatever keeps the status whole in the width there is;
    // and Start's least width.
    void fitStatusRow();

    static constexpr int startLeast = 104;

    const UiContext& context_;
    QLabel* banner_;
    QLabel* status_;
    QLabel* remaining_;
    QHBoxLayout* statusRow_ = nullptr;
    QString cancelTitle_;
    QPushButton* cancel_;
    QPushButton* start_;
    SavingsBar* progress_;
    SymbolLabel* temperature_;
    SymbolLabel* fan_;
    QCheckBox* quiet_;
    InfoButton* quietInfo_;
    bool refreshScheduled_ = false;
    std::optional<std::pair<qint64, bool>> iconsShown_; // palette key, Pause
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
