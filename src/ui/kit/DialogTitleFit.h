#pragma once
// Message boxes as wide as their titles. A message box sizes itself to its text alone, and the window
// manager then shortens a longer title in the middle ("Add 4 vide…he queue?"), although the title is
// often the question itself.

#include <QObject>

class QMessageBox;

namespace shrinkwell {

class DialogTitleFit final : public QObject {
public:
    // Widens every message box of the application as it is shown. Call once after the QApplication
    // exists.
    static void install();
    // Widens this box so its window title fits the title bar, with room for the bar's buttons.
    static void fit(QMessageBox& box);
    // The width a title bar needs for the title in the box's font.
    static int titleWidth(const QMessageBox& box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace shrinkwell
