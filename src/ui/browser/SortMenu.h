#pragma once
// The summary bar's pull-down of the five sort orders; it reads "Sort" with nothing ticked when
// the list is sorted some other way (from the list's column headers).
#include <QToolButton>

namespace shrinkwell {

class MediaListModel;

class SortMenu : public QToolButton {
    Q_OBJECT
public:
    explicit SortMenu(MediaListModel& list, QWidget* parent = nullptr);
    // Follows the list's sort.
    void refresh();

private:
    MediaListModel& list_;
};

} // namespace shrinkwell
