#pragma once
// The line under the photo list's headline while slow background work changes its figures:
// reading photo sizes (with "Sort Now" where the sizes change the order), checking the library,
// or measuring photo estimates (with "Stop").
#include "appmodel/browser/PhotoActivityModel.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <vector>

class QLabel;

namespace shrinkwell {

class InfoButton;
class Spinner;

class PhotoActivityRow : public QWidget {
    Q_OBJECT
public:
    PhotoActivityRow(AppModel& model, MediaListModel& list, QWidget* parent = nullptr);

    const PhotoActivity& activity() const { return activity_; }
    QLabel* link() const { return link_; } // "Sort Now" or "Stop"

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    PhotoActivityModel model_;
    PhotoActivity activity_;
    Spinner* spinner_;
    QLabel* text_;
    QLabel* link_;
    InfoButton* info_;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
