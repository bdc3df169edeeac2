#pragma once
// The sheet shown before originals move whose imported copies have left the library: which clips,
// what becomes of their originals, and the choice to move only those with a copy or all of them.
// Cancel is the default, so Return never moves an original.
#include "appmodel/jobs/CompletedTexts.h"

#include <QDialog>

#include <optional>

class QPushButton;

namespace shrinkwell {

class MissingCopiesSheet final : public QDialog {
    Q_OBJECT
public:
    MissingCopiesSheet(const CompletedTexts::MissingCopies& texts, QWidget* parent = nullptr);

    // Shows the sheet window-modal; none when cancelled, else whether the originals without a
    // copy move too.
    static std::optional<bool> ask(const CompletedTexts::MissingCopies& texts, QWidget* parent);

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* withCopyButton() const { return withCopy_; } // null when every chosen job lacks its copy
    QPushButton* anywayButton() const { return anyway_; }
    std::optional<bool> choice() const { return choice_; }

private:
    QPushButton* cancel_;
    QPushButton* withCopy_ = nullptr;
    QPushButton* anyway_;
    std::optional<bool> choice_;
};

} // namespace shrinkwell
