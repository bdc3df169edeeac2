/*
 * Builds buttons that lead to a settings tab, and text followed by the buttons it calls for. A
 * click goes through the shared SettingsRouter, which carries the tab and the request to open. The
 * link colours come from the application's palette and are set again when the palette changes.
 */
#include "ui/kit/SettingsTabButton.h"

#include "ui/kit/Brand.h"
#include "ui/kit/SettingsRouter.h"
#include "ui/kit/Symbols.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace shrinkwell {

SettingsTabButton::SettingsTabButton(SettingsTab tab, std::function<void()> onOpen, QWidget* parent)
    : QToolButton(parent), tab_(tab) {
    const QString name = title(tab);
    setText(name + " Settings…");
    setToolTip("Open Settings → " + name);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this, onOpen = std::move(onOpen)] {
        // The tab is set before the request, so whoever answers openRequested already finds the
        // right one.
        SettingsRouter::shared().setTab(tab_);
        if (onOpen)
            onOpen();
        SettingsRouter::shared().requestOpen();
    });
    refreshLook();
}

void SettingsTabButton::refreshLook() {
    // A link: text and symbol in the application's accent, on no frame (auto-raise).
    const QColor accent = Brand::accent(QApplication::palette());
    QPalette link = QWidget::palette();
    link.setColor(QPalette::ButtonText, accent);
    link.setColor(QPalette::WindowText, accent);
    // setPalette sends a PaletteChange to changeEvent before it returns. Without this flag that
    // would call refreshLook again, without end.
    refreshing_ = true;
    setPalette(link);
    setIcon(Symbols::icon("gearshape", accent));
    refreshing_ = false;
}

void SettingsTabButton::changeEvent(QEvent* event) {
    // Setting our own palette sends a palette change too; only the application's matters.
    if (event->type() == QEvent::PaletteChange && !refreshing_)
        refreshLook();
    QToolButton::changeEvent(event);
}

QList<SettingsTabButton*> settingsButtonsFor(const QString& text, const std::function<void()>& onOpen) {
    QList<SettingsTabButton*> buttons;
    // These buttons have no parent yet: the caller owns them until it puts them in a layout or
    // gives them one. Each holds its own copy of onOpen.
    for (SettingsTab tab : SettingsLinks::tabs(text.toStdString()))
        buttons << new SettingsTabButton(tab, onOpen);
    return buttons;
}

ExplainedText::ExplainedText(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    for (auto* button : settingsButtonsFor(text))
        layout->addWidget(button, 0, Qt::AlignLeft);
}

} // namespace shrinkwell
