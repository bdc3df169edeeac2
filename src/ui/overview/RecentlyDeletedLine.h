#pragma once
// The Overview's line about the library's Recently Deleted: what it holds and the space it takes, with
// "Empty Recently Deleted…"; hidden while it holds nothing.
#include "runtime/Signal.h"
#include "ui/base/UiContext.h"
#include "ui/overview/OverviewCardFrame.h"

#include <vector>

class QPushButton;

namespace shrinkwell {

class RecentlyDeletedSpace;
class SymbolLabel;

class RecentlyDeletedLine : public OverviewCardFrame {
    Q_OBJECT
public:
    explicit RecentlyDeletedLine(const UiContext& context, QWidget* parent = nullptr);

    // Reads again what Recently Deleted holds; the line shows itself when it holds something.
    void look();
    QString text() const;
    QPushButton* emptyButton() const { return empty_; }

private:
    void refresh();

    UiContext context_;
    RecentlyDeletedSpace* space_ = nullptr; // the model's; none without one
    SymbolLabel* text_;
    QString shown_;
    QPushButton* empty_;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
