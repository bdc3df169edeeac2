/*
 * Places thumbnails by hand in an overlapping row, without a layout. The constructor creates and
 * sizes them, sizeHint() reports the room the row needs, and resizeEvent() moves them whenever the
 * width changes. Later pictures lie on top of earlier ones, because Qt stacks siblings in the
 * order they are created.
 */
#include "ui/inspector/ShadowedThumbnail.h"

#include "ui/kit/ThumbnailView.h"

#include <QGraphicsDropShadowEffect>

namespace shrinkwell {

ThumbnailStrip::ThumbnailStrip(ThumbnailSource* thumbnails, const std::vector<MediaSource>& sources, ThumbnailLook look,
                               QWidget* parent)
    : QWidget(parent), look_(look) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (const auto& source : sources) {
        auto* picture = new ThumbnailView(thumbnails, this);
        picture->setFrameSize(look.width, look.height);
        picture->setCornerRadius(look.radius);
        picture->setSource(source);
        auto* shadow = new QGraphicsDropShadowEffect(picture);
        shadow->setColor(look.shadow);
        shadow->setBlurRadius(look.blur);
        shadow->setOffset(0, look.drop);
        picture->setGraphicsEffect(shadow);
        picture->resize(look.width, look.height);
        pictures_.push_back(picture);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ThumbnailStrip::sizeHint() const {
    int n = int(pictures_.size());
    // Three pictures 104 wide with spacing -34 give 312 - 68 = 244, and the hint adds 8 for the
    // shadows. Without pictures the width is 0, as the formula would otherwise subtract a spacing.
    int width = n == 0 ? 0 : n * look_.width + (n - 1) * look_.spacing;
    return {width + 8, look_.height + 8};
}

void ThumbnailStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // In a strip 400 wide that row starts at (400 - 244) / 2 = 78, and its pictures stand at 78,
    // 148 and 218.
    int x = look_.centred ? (width() - (sizeHint().width() - 8)) / 2 : 2;
    for (auto* picture : pictures_) {
        picture->move(x, 3);
        x += look_.width + look_.spacing;
    }
}

} // namespace shrinkwell
