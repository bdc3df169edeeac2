#pragma once
// The picture at the top of an inspector: the selected item's thumbnail with a "Preview" badge.
// Pressing it asks for the in-window viewer of the current selection (`previewSelection`; the
// screen forwards it to the application's signal of that name); its context menu opens the Preview
// window for exactly this item (`openWindow`).
#include "model/media/MediaSource.h"
#include "ui/kit/ThumbnailLoad.h"

#include <QAbstractButton>
#include <QImage>

#include <optional>

namespace shrinkwell {

class InspectorPreview : public QAbstractButton {
    Q_OBJECT

public:
    // The side asked of the provider, and the smaller cached sides shown while it works.
    static constexpr int requestedSide = 420;

    InspectorPreview(ThumbnailSource* provider, QWidget* parent = nullptr);

    void setSource(const MediaSource& source);
    void setPictureHeight(int height);
    // The symbol shown while no thumbnail is loaded: "film" for videos, "photo" for photos.
    void setSymbol(const QString& symbol);

    const std::optional<MediaSource>& source() const { return source_; }
    const QImage& image() const { return image_; }

signals:
    void previewSelection();
    void openWindow(const MediaSource& source);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBadge(QPainter& painter);

    ThumbnailLoad load_;
    std::optional<MediaSource> source_;
    QString symbol_ = "film";
    QImage image_;
};

} // namespace shrinkwell
