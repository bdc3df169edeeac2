#include "ui/inspector/ShadowedThumbnail.h"

#include "ui/kit/ThumbnailView.h"

#include <QGraphicsDropShadowEffect>

namespace shrinkwell {

ThumbnailView* shadowedThumbnail(ThumbnailSource* thumbnails, const MediaSource& source, const ThumbnailLook& look) {
    auto* picture = new ThumbnailView(thumbnails);
    picture->setFrameSize(look.width, look.height);
    picture->setCornerRadius(look.radius);
    picture->setSource(source);
    auto* shadow = new QGraphicsDropShadowEffect(picture);
    shadow->setColor(look.shadow);
    shadow->setBlurRadius(look.blur);
    shadow->setOffset(0, look.drop);
    picture->setGraphicsEffect(shadow);
    return picture;
}

} // namespace shrinkwell
