/*
 * Keeps a queue button in step with a preview session. Clicking hands the photo to the session,
 * and a change of the session's current item, item data or photo quality runs refresh(), which
 * reads title, enabled state and icon from the session again. The button holds only a reference,
 * so the session must outlive it.
 */
#include "ui/inspector/PreviewPhotoQueueButton.h"

#include "appmodel/inspector/PhotoInspectorTexts.h"
#include "appmodel/preview/PreviewSession.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Symbols.h"

#include <QKeySequence>

namespace shrinkwell {

PreviewPhotoQueueButton::PreviewPhotoQueueButton(PreviewSession& session, QWidget* parent)
    : ProminentButton(QString(), parent), session_(session) {
    setObjectName("viewerAddToQueue");
    setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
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
    // Has to come before the icon, whose colour is picked by isEnabled().
    setEnabled(session_.canQueue());
    setIcon(Symbols::icon("plus", isEnabled() ? palette().color(QPalette::HighlightedText)
                                              : palette().color(QPalette::Disabled, QPalette::ButtonText)));
}

} // namespace shrinkwell
