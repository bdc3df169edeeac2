#pragma once
// The line under a saved figure that says where the space it counts is still held on this computer,
// in the secondary colour, with Show in File Manager for local originals still in their folders.
#include "appmodel/jobs/HeldSpace.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace shrinkwell {

class LinkButton;

class HeldSpaceLine : public QWidget {
    Q_OBJECT

public:
    explicit HeldSpaceLine(const QFont& font, QWidget* parent = nullptr);

    // Hidden while nothing is held.
    void setHeld(const HeldSpace& held);
    // The words shown; "" while hidden.
    QString text() const;
    LinkButton* showButton() const { return show_; }
    // Shows the local originals; the file manager by default, replaced in tests.
    std::function<void(const QStringList& paths)> reveal;

protected:
    void changeEvent(QEvent* event) override;

private:
    void tint();

    QLabel* label_;
    LinkButton* show_;
    QStringList originals_;
};

} // namespace shrinkwell
