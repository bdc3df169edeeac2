#pragma once
// Years, Months or everything in one run: the grouping of tiles into dated sections.
#include "model/media/MediaType.h"

#include <QWidget>

class QButtonGroup;

namespace shrinkwell {

class GroupingPicker : public QWidget {
    Q_OBJECT
public:
    // `isPhotos` names the third segment "All Photos", else "All Videos".
    explicit GroupingPicker(bool isPhotos, QWidget* parent = nullptr);
    // From the owner: no `picked`.
    void setGrouping(BrowserGrouping grouping);
    BrowserGrouping grouping() const;

Q_SIGNALS:
    void picked(shrinkwell::BrowserGrouping grouping);

private:
    QButtonGroup* group_;
};

} // namespace shrinkwell
