/*
 * Re-reads what is held, asks in a window-modal box and empties it only after a click on the
 * destructive button. Reading and emptying each report through a callback, so the window is held
 * by a QPointer and checked again before it is used. Both the message that there is nothing to
 * remove and the message about a failure go through tell().
 */
#include "ui/main/EmptyRecentlyDeleted.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace shrinkwell::EmptyRecentlyDeleted {

namespace {

// The title names the box in its title bar; the box itself says the sentence, not the title again.
void tell(QWidget* parent, const QString& title, const QString& message) {
    // Lives on the heap because show() returns at once; closing the box deletes it.
    auto* box = new QMessageBox(QMessageBox::Information, title, message, QMessageBox::Ok, parent);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace

std::unique_ptr<QMessageBox> makeConfirmation(const RecentlyDeletedSpace& space, QWidget* parent) {
    const QString title = QString::fromStdString(RecentlyDeletedSpace::confirmationTitle());
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box->setInformativeText(QString::fromStdString(space.confirmationMessage()));
    box->setWindowModality(Qt::WindowModal);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->addButton(QString::fromStdString(RecentlyDeletedSpace::confirmButton()), QMessageBox::DestructiveRole);
    // Enter and Esc both land on Cancel, so neither key alone can start the removal.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

void confirmAndEmpty(QWidget& widget, RecentlyDeletedSpace& held) {
    QPointer<QWidget> window = widget.window();
    held.refresh([&held, window] {
        // The window may have closed, or an emptying begun, before the refresh answered.
        if (!window || held.isEmptying()) return;
        if (!held.holdsSomething())
            return tell(window, QObject::tr("Recently Deleted Is Empty"),
                        QObject::tr("There is nothing in the library's Recently Deleted to remove."));
        auto box = makeConfirmation(held, window);
        box->exec();
        // The role is compared because makeConfirmation() hands back the box, not its buttons.
        if (!window || box->buttonRole(box->clickedButton()) != QMessageBox::DestructiveRole) return;
        held.empty([window](std::optional<std::string> failure) {
            if (failure && window)
                tell(window, QObject::tr("Recently Deleted Was Not Emptied"), QString::fromStdString(*failure));
        });
    });
}

} // namespace shrinkwell::EmptyRecentlyDeleted
