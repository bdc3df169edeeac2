#pragma once
// The strip above a video list while the external tools cannot be found: the discovery's error, how
// to get the tools, and a button to look again. It shows itself only while the error is set.
#include "ui/base/UiContext.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace shrinkwell {

class ToolchainBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* installAdvice = "Install them with: sudo apt install ffmpeg libimage-exiftool-perl";

    explicit ToolchainBanner(const UiContext& context, QWidget* parent = nullptr);

    QString message() const;
    QLabel* adviceLabel() const { return advice_; }
    QPushButton* checkAgainButton() const { return checkAgain_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshSymbol();

    UiContext context_;
    QLabel* symbol_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* advice_ = nullptr;
    QPushButton* checkAgain_ = nullptr;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
