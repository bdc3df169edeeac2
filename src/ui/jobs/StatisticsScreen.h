#pragma once
// The Statistics section: what the finished jobs on the list saved, over all copies and for photos
// and videos, and the time spent with the videos' speed. Follows the queue's list.
#include "ui/base/UiContext.h"
#include "appmodel/jobs/JobStatistics.h"
#include "runtime/Signal.h"

#include <QWidget>

class QLabel;
class QStackedLayout;
class QHBoxLayout;

namespace shrinkwell {

class HeldSpaceLine;
class SavedAmount;
class SavingsBar;

class StatisticsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsScreen(const UiContext& context, QWidget* parent = nullptr);

    const JobStatistics& statistics() const { return stats_; }
    bool showsEmptyState() const;
    void refresh();
    // Where the saved space is still held; "" when nowhere.
    QString heldText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    const UiContext& context_;
    JobStatistics stats_;
    QStackedLayout* stack_;
    SavedAmount* headline_;
    SavingsBar* bar_;
    QLabel* beforeNow_;
    HeldSpaceLine* held_;
    QHBoxLayout* cards_;
    Connection connection_;
    Connection recentlyDeletedConnection_;
};

} // namespace shrinkwell
