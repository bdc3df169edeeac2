#include "ui/originals/OriginalsLayoutWindow.h"

#include "appmodel/AppModel.h"
#include "appmodel/layout/OriginalsSamples.h"
#include "ui/originals/OriginalsLayoutEditor.h"

#include <QVBoxLayout>

namespace shrinkwell {

LayoutWindowPresence& LayoutWindowPresence::shared() {
    static LayoutWindowPresence presence;
    return presence;
}

void LayoutWindowPresence::add(int delta) {
    const bool was = isOpen();
    open_ += delta;
    if (was != isOpen()) Q_EMIT changed(isOpen());
}

OriginalsLayoutWindow::OriginalsLayoutWindow(const UiContext& context, QWidget* parent)
    : QWidget(parent), context_(context), samples_(std::make_shared<OriginalsSamples>(*context.mainQueue)) {
    // Every opening starts from the stored layout: a closed window is gone with its edits.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    editor_ = new OriginalsLayoutEditor(
        context.settings->originalsLayout(), samples_,
        [this](const OriginalsLayout& edited) {
            context_.settings->setOriginalsLayout(edited);
            close();
        },
        [this] { close(); });
    layout->addWidget(editor_);
    // The editor's size, which the window's placement then bounds by the screen's free area.
    resize(sizeHint());
    LayoutWindowPresence::shared().add(1);
}

OriginalsLayoutWindow::~OriginalsLayoutWindow() { LayoutWindowPresence::shared().add(-1); }

void OriginalsLayoutWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (context_.model) samples_->load(*context_.model);
}

} // namespace shrinkwell
