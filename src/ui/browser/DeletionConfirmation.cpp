/*
 * Asks the user before originals are moved and reports a refusal afterwards, both in message boxes
 * that block the caller until they are closed. A process-wide replacement function, when set,
 * answers the question in place of the dialog.
 */
#include "ui/browser/DeletionConfirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace shrinkwell::DeletionConfirmation {

namespace {

// Keeps the replacement in a function-local static, created empty on first use; an empty one tests
// false in ask().
Asker& replaced() {
    static Asker asker;
    return asker;
}

} // namespace

void setAsker(Asker asker) { replaced() = std::move(asker); }

bool ask(const DeletionSummary& summary, QWidget* parent) {
    // Nothing to delete counts as a no, and neither the dialog nor a replacement is consulted.
    if (summary.count() == 0) return false;
    if (replaced()) return replaced()(summary);
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(summary.title()),
                    QString::fromStdString(summary.title()), QMessageBox::NoButton, parent);
    box.setInformativeText(QString::fromStdString(summary.message()));
    box.setWindowModality(Qt::WindowModal);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    QPushButton* move = box.addButton(QString::fromStdString(summary.confirmTitle()), QMessageBox::DestructiveRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Only the destructive button means yes. Cancel, Escape and closing the window all end as the
    // cancel button.
    return box.clickedButton() == move;
}

void showRefusal(const QString& title, const QString& message, QWidget* parent) {
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Ok, parent);
    box.setInformativeText(message);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

} // namespace shrinkwell::DeletionConfirmation
