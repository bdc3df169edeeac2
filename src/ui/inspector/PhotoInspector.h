#pragma once
// The inspector column when the selection holds no video. One photo: its picture, name and facts,
// tag badges, the result (or why it is kept as it is), the resolution it would get, a RAW pair
// card and the camera details; several: the selection summary. Both end with the Photo Quality
// choice, above a footer with Add to Queue, Delete Original and Measure Exactly.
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
    QPushButton* measure_ = nullptr;
};

} // namespace shrinkwell
