/*
 * Watches the whole application for dialogs being shown and queues one answer to each, followed by
 * a reject if it is still open.
 */
#include "ui/support/DialogAnswers.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace shrinkwell::test {

DialogAnswers::DialogAnswers(std::vector<Answer> answers) : answers_(answers.begin(), answers.end()) {
    qApp->installEventFilter(this);
}

DialogAnswers::~DialogAnswers() { qApp->removeEventFilter(this); }

bool DialogAnswers::eventFilter(QObject* watched, QEvent* event) {
    auto* dialog = event->type() == QEvent::Show ? qobject_cast<QDialog*>(watched) : nullptr;
    if (!dialog || !dialog->isWindow()) return false;
    titles_ << dialog->windowTitle();
    Answer answer;
    // With no answers left, answer stays an empty function and the dialog goes straight to reject.
    if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    // Posted, not called: the dialog is being shown, and exec() starts its loop only after that.
    QMetaObject::invokeMethod(
        dialog,
        [dialog = QPointer<QDialog>(dialog), answer = std::move(answer)] {
            if (answer) answer(*dialog);
            // The QPointer is tested again because the answer may have deleted the dialog.
            if (dialog && dialog->isVisible()) dialog->reject();
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace shrinkwell::test
