#pragma once
// Message boxes as wide as their titles, and as large as they size themselves. A message box sizes
// itself to its text alone, and the window manager then shortens a longer title in the middle ("Add 4
// vide…he queue?"), although the title is often the question itself. And a message box fixes its
// height for the width it asks for, while at a scale such as 1.5 Qt asks the window manager to size
// windows in steps of two device pixels counted from none: a box of an odd device width is made a
// pixel narrower, a question that just fitted a line wraps onto one more, and its last line is cut.

#include <QObject>

class QMessageBox;

namespace shrinkwell {

class DialogTitleFit final : public QObject {
public:
    // Widens every message box of the application as it is shown, and keeps the size it takes.
    // Call once after the QApplication exists.
    static void install();
    // Widens this box so its window title fits the title bar, with room for the bar's buttons.
    static void fit(QMessageBox& box);
    // The width a title bar needs for the title in the box's font.
    static int titleWidth(const QMessageBox& box);
    // Counts the window manager's steps from the size the box has. Called at each resize.
    static void keepSize(QMessageBox& box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace shrinkwell
