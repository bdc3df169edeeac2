#pragma once
// The toolbar's search field of a browser list: every edit goes to the list, which filters its
// rows itself, and the field follows the list's search text.
#include "runtime/Signal.h"

#include <QLineEdit>

namespace shrinkwell {

class MediaListModel;

class ListSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit ListSearchField(MediaListModel& list, QWidget* parent = nullptr);

private:
    MediaListModel& list_;
    Connection watch_;
};

} // namespace shrinkwell
