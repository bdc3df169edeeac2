/*
 * Composes a push button from child labels and keeps them in step with a command object. New items
 * go to the command, and its change signal runs refresh(), which sets the texts and the enabled
 * state and then calls paint() for colours and symbol. A click or the shortcut presses the
 * command. Palette and enabled changes reach paint() through changeEvent().
 */
#include "ui/browser/AddToQueueButton.h"

#include "appmodel/AppModel.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>

namespace shrinkwell {

namespace {

// Qt maps CTRL to the Command key on macOS, and the native text shown in the label and the tooltip
// follows that.
const QKeySequence shortcutKeys(Qt::CTRL | Qt::Key_Return);

QLabel* passive(QWidget* parent) {
    auto* label = new QLabel(parent);
    // Mouse events pass through to the button beneath, so the whole face of the button reacts.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

AddToQueueButton::AddToQueueButton(const UiContext& context, SelectionList list, QWidget* parent)
    : QPushButton(parent), command_(context.model, list) {
    setObjectName("addToQueue");
    setShortcut(shortcutKeys);
    // Push buttons in a dialog are auto-default, so a plain Return could press this one and queue
    // the selection by accident.
    setAutoDefault(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(8);
    icon_ = passive(this);
    title_ = passive(this);
    title_->setFont(Typography::font(TextStyle::body, QFont::Medium));
    keys_ = passive(this);
    keys_->setFont(Typography::font(TextStyle::callout));
    keys_->setText(shortcutKeys.toString(QKeySequence::NativeText));
    row->addStretch(1);
    row->addWidget(icon_);
    row->addWidget(title_);
    row->addWidget(keys_);
    row->addStretch(1);
    connect(this, &QPushButton::clicked, this, [this] { command_.press(); });
    watches_.push_back(command_.changed.connect([this] { refresh(); }));
    refresh();
}

AddToQueueButton* AddToQueueButton::forItems(AppModel& model, std::vector<MediaItem> items, SelectionList list) {
    // A context with only the model is enough, as the constructor reads nothing else from it. The
    // button has no parent yet, so the caller must give it one or delete it.
    auto* button = new AddToQueueButton({.model = &model}, list);
    button->setItems(std::move(items));
    return button;
}

void AddToQueueButton::setItems(std::vector<MediaItem> items) { command_.setItems(std::move(items)); }

void AddToQueueButton::refresh() {
    const AddToQueueAction& action = command_.action();
    const QString title = QString::fromStdString(action.title());
    title_->setText(title);
    setAccessibleName(title);
    setToolTip(QString::fromStdString(action.help(shortcutKeys.toString(QKeySequence::NativeText).toStdString())));
    keys_->setVisible(action.count >= 1);
    setEnabled(action.count >= 1);
    // Needed even though enabling can already repaint through changeEvent(): the symbol may change
    // while the enabled state stays the same.
    paint();
    updateGeometry();
}

void AddToQueueButton::paint() {
    const AddToQueueAction& action = command_.action();
    // Prominent: the accent fills the button; disabled it falls back to the plain button colours.
    // Only these roles are its own: the others keep following the scheme, so a switch between light
    // and dark reaches the button as a change of its palette and paints it again.
    const QPalette scheme = QApplication::palette(this);
    // A fresh palette sets no roles, so with nothing to add, applying it takes the accent fill
    // away again.
    QPalette colours;
    if (action.count >= 1) {
        colours.setColor(QPalette::Button, Brand::prominentFill(scheme));
        colours.setColor(QPalette::ButtonText, scheme.color(QPalette::HighlightedText));
    }
    setPalette(colours);
    // Read after setPalette(), so it is the accent's text colour or the inherited one. Labels draw
    // with WindowText, so the button's text colour has to be handed to them.
    QColor text = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    QPalette labels;
    labels.setColor(QPalette::WindowText, text);
    title_->setPalette(labels);
    text.setAlphaF(text.alphaF() * 0.75);
    labels.setColor(QPalette::WindowText, text);
    keys_->setPalette(labels);
    // The first match wins: count 0 with 3 queued gives the checkmark, count 2 gives the arrow
    // when the original is encoded again and the plus otherwise.
    const char* symbol = action.count == 0 && action.queued >= 1 ? "checkmark"
                         : action.reencodesOriginal              ? "arrow.clockwise"
                                                                  : "plus";
    icon_->setPixmap(Symbols::icon(symbol, title_->palette().color(QPalette::WindowText)).pixmap(16, 16));
}

QSize AddToQueueButton::sizeHint() const {
    // The button's own text is empty, so the base class hint would ignore the labels. The minimum
    // applies to each side separately: content of 180x24 gives 180x32.
    const QSize content = layout()->sizeHint();
    return {std::max(content.width(), 120), std::max(content.height(), 32)};
}

void AddToQueueButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // A palette of its own hears of a new application palette as a change of its own palette.
    const auto type = event->type();
    // paint() sets the palette, which sends another PaletteChange straight back here; without the
    // flag the two would call each other again. A call from refresh() runs without the flag and
    // can cause one nested paint, which then stops.
    if ((type == QEvent::EnabledChange || type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange) &&
        !painting_) {
        painting_ = true;
        paint();
        painting_ = false;
    }
}

} // namespace shrinkwell
