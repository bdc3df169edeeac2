#pragma once
// A library scan in the foreground: its progress and the scan's own words.
#include "ui/base/UiContext.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <vector>

class QLabel;
class QProgressBar;

namespace shrinkwell {

class ScanProgressView : public QWidget {
    Q_OBJECT
public:
    // The bar's resolution: progress is shown in thousandths.
    static constexpr int barSteps = 1000;

    explicit ScanProgressView(const UiContext& context, QWidget* parent = nullptr);

    QProgressBar* bar() const { return bar_; }
    QString message() const;

private:
    void refresh();

    UiContext context_;
    QProgressBar* bar_ = nullptr;
    QLabel* message_ = nullptr;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
