/*
 * Fills the photo's details in two steps: the size rows at once, the camera rows when they are
 * known. For an item that is not a local file, a spinner holds the place while a pool thread runs
 * the loader, and the answer is posted back to the application's thread. There showCamera swaps
 * the spinner for the rows and emits `loaded`.
 */
#include "ui/inspector/PhotoDetailsRows.h"

#include "appmodel/inspector/PhotoDetails.h"
#include "model/media/Format.h"
#include "ui/inspector/InspectorRow.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Spinner.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

namespace shrinkwell {

PhotoDetailsRows::PhotoDetailsRows(const MediaItem& item, Load load, QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(5);
    // The photo is read without a check, so the item passed in must carry one.
    const auto& photo = *item.photo;
    if (photo.isLive()) {
        auto video = photo.pairedVideoBytes;
        bool rendered = photo.liveEdit == LiveEdit::rendered;
        column_->addWidget(new InspectorRow(
            tr("Photo + video"), qs(Format::bytes(photo.sizeBytes)) + (video ? QString() : tr(" \u00B7 photo only")),
            video ? std::nullopt
                  : std::optional(tr("The size of the video is not read yet, so only the photo is counted."))));
        // `sizeBytes` covers the still and the video together once the video's size is known:
        // 5,000,000 in all with a video of 3,000,000 gives 2,000,000 here. While it is unknown
        // nothing is subtracted, and the row above says that only the photo is counted.
        column_->addWidget(new InspectorRow(tr("Photo"), qs(Format::bytes(photo.sizeBytes - video.value_or(0))),
                                            rendered ? std::optional(tr("The edited photo (FullSizeRender).")) : std::nullopt));
        column_->addWidget(new InspectorRow(
            tr("Video"), video ? qs(Format::bytes(*video)) : tr("Not read yet"),
            rendered ? std::optional(tr("The edited video (FullSizeRender). The original photo and video are kept with "
                                        "the copy too."))
                     : std::nullopt));
    } else {
        column_->addWidget(new InspectorRow(tr("Size"), qs(Format::bytes(photo.originalBytes()))));
    }
    if (item.source.isFile()) {
        showCamera(std::nullopt);
        return;
    }
    camera_ = new QWidget;
    auto* busy = new QHBoxLayout(camera_);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->addWidget(new Spinner);
    busy->addStretch(1);
    column_->addWidget(camera_);
    // The locator is obtained here, on the constructing thread; only the load itself runs in the
    // pool.
    if (!load) load = [locate = PhotoDetails::libraryOriginals()](const MediaItem& i) { return PhotoDetails::load(i, locate); };
    // The inspector can be rebuilt while the read runs, so the task holds a guarded pointer and
    // copies of the item and loader, never `this`.
    QPointer<PhotoDetailsRows> self(this);
    QThreadPool::globalInstance()->start([self, item, load] {
        auto details = load(item);
        // Posted to the application object, which does not go away with the widget. The pointer is
        // tested on the thread that also destroys widgets, so it cannot become null between the
        // test and the call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, details] { if (self) self->showCamera(details); },
            Qt::QueuedConnection);
    });
}

void PhotoDetailsRows::showCamera(const std::optional<PhotoDetails>& details) {
    // There is a placeholder to remove only if a read was started; otherwise `camera_` is still
    // null.
    if (camera_) {
        column_->removeWidget(camera_);
        camera_->deleteLater();
    }
    camera_ = new QWidget;
    auto* rows = new QVBoxLayout(camera_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(5);
    if (details) {
        // Each fact is optional by itself, and a missing one simply gets no row.
        for (auto [label, value] : {std::pair{tr("Camera"), details->camera}, std::pair{tr("Lens"), details->lens},
                                    std::pair{tr("Exposure"), details->exposure},
                                    std::pair{tr("Colour profile"), details->colorProfile},
                                    std::pair{tr("Megapixels"), details->megapixels}})
            if (value) rows->addWidget(new InspectorRow(label, qs(*value)));
    } else {
        rows->addWidget(new InspectorRow(tr("Camera"), QStringLiteral("\u2014"),
                                         tr("The original is not on this computer. Camera details are read when the "
                                            "photo is stored on this computer.")));
    }
    column_->addWidget(camera_);
    // Set before the signal, so a slot that asks isLoaded() already gets true.
    loaded_ = true;
    Q_EMIT loaded();
}

} // namespace shrinkwell
