#pragma once
// The state of an item or job in a row: a progress bar with its percentage while encoding, a spinner
// while estimating, else a symbol and a word ("Queued", "Done", ...).
#include "model/media/StatusLabelKind.h"
#include "ui/kit/Brand.h"

#include <QWidget>

class QHBoxLayout;

namespace shrinkwell {

class RowProgressBar;
class Spinner;
class SymbolLabel;

class StatusLabel : public QWidget {
    Q_OBJECT

public:
    explicit StatusLabel(QWidget* parent = nullptr);

    void setKind(const StatusLabelKind& kind);
    const StatusLabelKind& kind() const { return kind_; }

    // What the label reads: "43%" while encoding (a negative fraction reads 0%), "—" for none,
    // "Estimating", "Queued", "Kept as Is", ...
    static QString text(const StatusLabelKind& kind);
    // The symbol beside the text, empty for the forms without one.
    static QString symbol(const StatusLabelKind& kind);
    // The symbol's colour, for views that paint the label themselves (table cells).
    static Ink symbolInk(const StatusLabelKind& kind);

private:
    StatusLabelKind kind_;
    QHBoxLayout* layout_;
    RowProgressBar* bar_;
    Spinner* spinner_;
    SymbolLabel* label_;
};

} // namespace shrinkwell
