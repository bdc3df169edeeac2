#pragma once
// The bar above a browser list: the savings headline with its scale, the sort menu (tiles only: the
// list's column headers sort in the list layout), the tiles-or-list picker, and under them the
// screen's optional activity line.
#include "ui/base/SidebarSection.h"
#include "ui/base/UiContext.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <string>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace shrinkwell {

class BrowserLayoutPicker;
class BrowserViewSettings;
class MediaListModel;
class SavingsHeadline;
class SortMenu;
class WindowState;

class BrowserSummaryBar : public QWidget {
    Q_OBJECT
public:
    // `layoutKey`: the screen's layout setting, which the picker writes.
    BrowserSummaryBar(const UiContext& context, WindowState& window, SidebarSection section, MediaListModel& list,
                      std::string layoutKey, QWidget* parent = nullptr);
    ~BrowserSummaryBar() override;

    // The screen's activity line (profiling, files being read); null removes it. The bar owns it.
    void setActivity(QWidget* activity);
    QWidget* activity() const { return activity_; }

    SavingsHeadline* headline() const { return headline_; }
    SortMenu* sortMenu() const { return sort_; }
    BrowserLayoutPicker* layoutPicker() const { return picker_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    UiContext context_; // the headline keeps a reference to it
    MediaListModel& list_;
    BrowserViewSettings& settings_;
    SavingsHeadline* headline_;
    std::string layoutKey_;
    QVBoxLayout* rows_;
    SortMenu* sort_;
    BrowserLayoutPicker* picker_;
    QWidget* activity_ = nullptr;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
