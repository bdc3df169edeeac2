#pragma once
// Answers the dialogs a test makes the code open, from each dialog's own Show event, so that every
// dialog is closed once it is up, whatever the order of timers and nested event loops.
#include <QDialog>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace shrinkwell::test {

// While it lives, each dialog that shows gets the next answer once it is up (posted from its Show
// event, so it runs in the dialog's own event loop, never before it). Whatever an answer leaves open
// is then rejected, as is every dialog beyond the answers given: a dialog a test did not expect, or
// one its answer did not close, ends at once instead of hanging the test.
class DialogAnswers final : public QObject {
public:
    using Answer = std::function<void(QDialog&)>;

    explicit DialogAnswers(std::vector<Answer> answers = {});
    ~DialogAnswers() override;
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    // The window titles of the dialogs that showed, in order.
    const QStringList& titles() const { return titles_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::deque<Answer> answers_;
    QStringList titles_;
};

} // namespace shrinkwell::test
