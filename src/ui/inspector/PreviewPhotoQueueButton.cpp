#include "ui/inspector/PreviewPhotoQueueButton.h"

#include "appmodel/inspector/PhotoInspectorTexts.h"
#include "appmodel/preview/PreviewSession.h"
#include "ui/kit/Brand.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Symbols.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>

namespace shrinkwell {

PreviewPhotoQueueButton::PreviewPhotoQueueButton(PreviewSession& session, QWidget* parent)
    : QPushButton(parent), session_(session) {
    setObjectName("viewerAddToQueue");
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    setAutoDefault(false);
    setMinimumHeight(32);
    connect(this, &QPushButton::clicked, this, [this] { session_.addToQueue(); });
    auto again = [this] { refresh(); };
    watches_.push_back(session_.currentChanged.connect(again));
    watches_.push_back(session_.itemChanged.connect(again));
    watches_.push_back(session_.photoQualityChanged.connect(again));
    refresh();
}

void PreviewPhotoQueueButton::refresh() {
    const bool queued = session_.status().value == StatusLabelKind::Case::queued;
    setText(qs(PhotoInspectorTexts::viewerQueueTitle(queued, session_.photoQuality())));
    setEnabled(session_.canQueue());
    paint();
}

void PreviewPhotoQueueButton::paint() {
    // Prominent: the accent fills the button while it can queue.
    QPalette colours = QApplication::palette(this);
    if (isEnabled()) {
        colours.setColor(QPalette::Button, Brand::accent(colours));
        colours.setColor(QPalette::ButtonText, colours.color(QPalette::HighlightedText));
    }
    setPalette(colours);
    setIcon(Symbols::icon("plus", colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText)));
}

void PreviewPhotoQueueButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ApplicationPaletteChange) paint();
}

} // namespace shrinkwell
