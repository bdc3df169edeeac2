/*
 * Shows the figures of one media list in a row of labels, with a button that queues the selection.
 * The list, the hide-finished setting, the window's selection and its inspector state all lead to
 * refresh(), which works out every text anew and hides the parts that have nothing to say. Nothing
 * is cached between refreshes, so a new source of change needs just one more connection to
 * refresh(). Colours run separately: a palette change leads to tint(), which sets two text roles
 * on the bar itself.
 */
#include "ui/browser/BrowserStatusBar.h"

#include "ui/base/WindowState.h"
#include "appmodel/AppModel.h"
#include "lists/MediaListModel.h"
#include "model/media/Format.h"
#include "ui/browser/AddToQueueButton.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Figures.h"
#include "ui/kit/Typography.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace shrinkwell {

namespace {

QString bytesText(std::int64_t bytes) { return QString::fromStdString(Format::bytes(bytes)); }

QLabel* separator(QWidget* parent) {
    auto* dot = new QLabel(QStringLiteral("·"), parent);
    dot->setForegroundRole(QPalette::PlaceholderText);
    return dot;
}

} // namespace

// isPhotos_ is true for the photos section alone. Videos and local files both get the video
// wording and the video selection list for the queue button.
BrowserStatusBar::BrowserStatusBar(const UiContext& context, WindowState& window, SidebarSection section,
                                   MediaListModel& list, QWidget* parent)
    : QWidget(parent), context_(context), window_(window), section_(section), list_(list),
      isPhotos_(section == SidebarSection::photos) {
    setFont(Figures::font(Typography::font(TextStyle::callout)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    list_text_ = new QLabel(this);
    selectionDot_ = separator(this);
    selection_ = new QLabel(this);
    hiddenDot_ = separator(this);
    hidden_ = new QLabel(this);
    auto* show = new LinkButton(tr("Show"), this);
    show->setToolTip(tr("Show finished items in this list again"));
    // Turning the setting off empties hiddenText(), so the refresh also hides this very button.
    // The direct call covers a context without settings, where no change signal would arrive.
    connect(show, &QToolButton::clicked, this, [this] {
        if (context_.settings) context_.settings->setHideFinishedClips(false);
        refresh();
    });
    show_ = show;
    addToQueue_ = new AddToQueueButton(context_, isPhotos_ ? SelectionList::photos : SelectionList::videos, this);
    for (QWidget* part : {static_cast<QWidget*>(list_text_), static_cast<QWidget*>(selectionDot_),
                          static_cast<QWidget*>(selection_), static_cast<QWidget*>(hiddenDot_),
                          static_cast<QWidget*>(hidden_), show_})
        row->addWidget(part);
    row->addStretch(1);
    row->addWidget(addToQueue_);

    tint();
    watches_.push_back(list_.stateChanged.connect([this] { refresh(); }));
    // The details of the change are ignored, because refresh() reads the whole list again anyway.
    watches_.push_back(list_.rowsChanged.connect([this](const MediaListChange&) { refresh(); }));
    if (context_.settings)
        watches_.push_back(context_.settings->changed.connect([this](std::string_view key) {
            if (key == "hideFinishedClips") refresh();
        }));
    // The window reports selection changes of all its sections; those of other screens do not
    // touch these texts.
    connect(&window_, &WindowState::selectionChanged, this, [this](SidebarSection changed) {
        if (changed == section_) refresh();
    });
    connect(&window_, &WindowState::inspectorShownChanged, this, &BrowserStatusBar::refresh);
    refresh();
}

BrowserStatusBar::~BrowserStatusBar() = default;

QString BrowserStatusBar::listText() const {
    const auto count = std::int64_t(list_.rows().size());
    const std::string what = isPhotos_ ? Format::photos(count) : Format::videos(count);
    return QString::fromStdString(what) + QStringLiteral(" · ") + bytesText(list_.totalBytes());
}

// Sums the original sizes of the selected items the list returns; an empty result hides the label
// and its dot in refresh(). A negative size counts as 0 bytes but the item still counts: sizes
// 300, -1 and 200 give 3 selected and 500 bytes.
QString BrowserStatusBar::selectionText() const {
    const auto items = list_.items(window_.selection(section_));
    if (items.empty()) return {};
    std::int64_t bytes = 0;
    for (const MediaItem& item : items) bytes += std::max<std::int64_t>(item.originalBytes(), 0);
    return tr("%1 selected · %2").arg(qlonglong(items.size())).arg(bytesText(bytes));
}

// Empty unless hiding is switched on and at least one item is hidden. refresh() takes the
// visibility of the label, its dot and the Show button from this one text, so the three appear and
// vanish together.
QString BrowserStatusBar::hiddenText() const {
    const bool hiding = context_.settings && context_.settings->hideFinishedClips();
    if (!hiding || list_.hiddenCount() < 1) return {};
    return tr("%1 finished hidden").arg(qlonglong(list_.hiddenCount()));
}

// Each separator dot shares the visibility of the text after it, so no dot is left at the end of
// the row.
void BrowserStatusBar::refresh() {
    list_text_->setText(listText());
    const QString selection = selectionText();
    selection_->setText(selection);
    selection_->setVisible(!selection.isEmpty());
    selectionDot_->setVisible(!selection.isEmpty());
    const QString hidden = hiddenText();
    hidden_->setText(hidden);
    hidden_->setVisible(!hidden.isEmpty());
    hiddenDot_->setVisible(!hidden.isEmpty());
    show_->setVisible(!hidden.isEmpty());
    const bool inspector = window_.isInspectorShown();
    addToQueue_->setVisible(!inspector);
    // The button gets items only while it is on show. Closing the inspector brings another refresh
    // through inspectorShownChanged, which hands over the selection of that moment. The height
    // follows too: 28 with the inspector open, 46 when the button needs room.
    if (!inspector) addToQueue_->setItems(list_.items(window_.selection(section_)));
    setFixedHeight(inspector ? heightWithInspector : heightWithButton);
}

// The target colours come from the application's palette, not from palette(), which already holds
// the colours set here; deriving from those would tint an already tinted colour. setPalette raises
// a PaletteChange that calls this method again, and the comparison below stops that second round.
void BrowserStatusBar::tint() {
    // Only the two roles of its own: every other colour keeps following the application's palette.
    const QPalette app = QApplication::palette(this);
    const QColor text = labelColor(app, LabelTier::secondary);
    const QColor placeholder = labelColor(app, LabelTier::tertiary);
    if (palette().color(QPalette::WindowText) == text && palette().color(QPalette::PlaceholderText) == placeholder)
        return; // the change this makes ends here
    // Starts from a fresh palette, since a copy of the current one could carry more roles than
    // these two into the bar's own palette.
    QPalette own;
    own.setColor(QPalette::WindowText, text);
    own.setColor(QPalette::PlaceholderText, placeholder);
    setPalette(own);
}

void BrowserStatusBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A widget with a palette of its own hears of a new application palette as its own change.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) tint();
}

void BrowserStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bar material: the window colour a shade apart from the list, and a line along the top.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // The pen is one shade fainter than the separators, which use the tertiary colour.
    painter.setPen(labelColor(palette(), LabelTier::quaternary));
    painter.drawLine(0, 0, width(), 0);
}

} // namespace shrinkwell
