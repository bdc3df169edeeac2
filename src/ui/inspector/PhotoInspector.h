#pragma once
// The inspector column when the selection holds no video. One photo: its picture, name and facts,
// tag badges, the result (or why it is kept as it is), the resolution it would get, a RAW pair
// card and the camera details; several: the selection summary. Both end with the Photo Quality
// choice, above a footer with Add to Queue, Delete Original and Measure Exactly. While the in-window
// viewer shows the photo, the viewer's picture, result and quality list stand for the inspector's, and
// the queue button queues through the viewer; Delete Original is left out while the viewer is open.
#include "ui/inspector/InspectorEnvironment.h"

#include <QWidget>

class QPushButton;

namespace shrinkwell {

class PhotoInspector : public QWidget {
    Q_OBJECT

public:
    PhotoInspector(const InspectorEnvironment& env, std::vector<MediaItem> items, QWidget* parent = nullptr);

    QPushButton* measureButton() const { return measure_; }
    void measureExactly();

private:
    QWidget* single(const MediaItem& item, const PhotoCandidate& photo);
    QWidget* quality();

    InspectorEnvironment env_;
    std::vector<MediaItem> items_;
    bool viewerShows_ = false; // the in-window viewer shows the one selected photo
    QPushButton* measure_ = nullptr;
};

} // namespace shrinkwell
