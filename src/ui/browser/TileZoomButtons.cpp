/*
 * Two buttons that step the shared tile size down and up. A click only writes the new size to the
 * settings; the buttons are brought up to date by the settings' change signal, so a size set
 * elsewhere reaches them the same way.
 */
#include "ui/browser/TileZoomButtons.h"

#include "appmodel/browser/BrowserViewSettings.h"
#include "appmodel/browser/BrowserFacts.h"
#include "ui/kit/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QToolButton>

namespace shrinkwell {

namespace {

QToolButton* zoomButton(const QString& title, const QKeySequence& keys, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setAccessibleName(title);
    button->setAutoRaise(true);
    button->setShortcut(keys);
    // The %1 in the help text becomes the shortcut as the platform writes it.
    button->setToolTip(help.arg(keys.toString(QKeySequence::NativeText)));
    return button;
}

} // namespace

TileZoomButtons::TileZoomButtons(BrowserViewSettings& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    out_ = zoomButton(tr("Zoom Out"), QKeySequence(Qt::CTRL | Qt::Key_Minus), tr("Smaller tiles (%1)"), this);
    in_ = zoomButton(tr("Zoom In"), QKeySequence(Qt::CTRL | Qt::Key_Equal), tr("Larger tiles (%1)"), this);
    row->addWidget(out_);
    row->addWidget(in_);
    connect(out_, &QToolButton::clicked, this,
            [this] { settings_.setTileSize(BrowserFacts::zoomedOut(settings_.tileSize())); });
    connect(in_, &QToolButton::clicked, this,
            [this] { settings_.setTileSize(BrowserFacts::zoomedIn(settings_.tileSize())); });
    watch_ = settings_.tileSizeChanged.connect([this](double) { refresh(); });
    // Sets the first icons and enabled states, so both buttons must exist by now.
    refresh();
}

void TileZoomButtons::refresh() {
    const double size = settings_.tileSize();
    // At an end of the range the button is disabled, which also silences its shortcut.
    out_->setEnabled(BrowserFacts::canZoomOut(size));
    in_->setEnabled(BrowserFacts::canZoomIn(size));
    out_->setIcon(Symbols::icon("minus", palette(), LabelTier::primary));
    in_->setIcon(Symbols::icon("plus", palette(), LabelTier::primary));
}

void TileZoomButtons::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icons are made from the palette's colours and have to be made again when it changes.
    if (event->type() == QEvent::PaletteChange) refresh();
}

} // namespace shrinkwell
