#pragma once
// Small pictures of a selection's first items, overlapping in a row, each with a soft shadow.
#include "model/media/MediaSource.h"

#include <QColor>
#include <QWidget>

#include <vector>

namespace shrinkwell {

class ThumbnailSource;

struct ThumbnailLook {
    int width = 64;
    int height = 40;
    double radius = 5;
    QColor shadow = QColor(0, 0, 0, 38);
    double blur = 4;
    double drop = 0;  // downwards offset of the shadow
    int spacing = -10; // negative: the pictures overlap
    bool centred = false;
};

class ThumbnailStrip : public QWidget {
    Q_OBJECT

public:
    ThumbnailStrip(ThumbnailSource* thumbnails, const std::vector<MediaSource>& sources, ThumbnailLook look,
                   QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {look_.width, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ThumbnailLook look_;
    std::vector<QWidget*> pictures_;
};

} // namespace shrinkwell
