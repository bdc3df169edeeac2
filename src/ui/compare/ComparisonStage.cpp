/*
 * Shows the running comparison as layers laid by hand over one another: the pictures at the back,
 * an invisible layer that takes clicks, and on top the chrome, made of header, range chip and
 * controls. Buttons, keys and clicks call the session or its comparison, and refresh() reads the
 * result back; refreshTransport() does the same for the playback controls alone. Pointer movement
 * is reported to the session, which decides whether the chrome is shown, and refresh() turns a
 * change of that answer into a fade. Views, chips and menu items are built again only when the
 * columns change.
 */
#include "ui/compare/ComparisonStage.h"

#include "ui/compare/ChipStrip.h"
#include "ui/compare/ComparisonPictures.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/ProminentButton.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Typography.h"

#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVariantAnimation>

#include <cmath>

namespace shrinkwell {

namespace {

using StageLayout = ComparisonSession::Layout;

// The slider has the same number of steps for every sample length: for a 10 s sample one step is
// 10 ms.
constexpr int positionSteps = 1000;

// The translucent band behind the header and the controls.
class ComparisonChromeBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour is read from the palette at each paint, so the band follows a change of theme
    // without further code.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor band = palette().color(QPalette::Window);
        band.setAlphaF(0.82f);
        painter.fillRect(rect(), band);
    }
};

// Gives the key's name in the platform's own spelling, for use in tooltips.
QString stageKeyName(int key) {
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

} // namespace

// Creates the layers, then their shared effects and filters, then the fade, and fills them last.
// refreshIcons() and refresh() touch widgets from both bars, so they cannot run earlier.
ComparisonStage::ComparisonStage(ComparisonSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    pictures_ = new ComparisonPictures(this);
    clickLayer_ = new QWidget(this);
    clickLayer_->setObjectName("clickLayer");
    clickLayer_->setMouseTracking(true);
    clickLayer_->installEventFilter(this);
    header_ = makeHeader();
    rangeChip_ = new QLabel(this);
    rangeChip_->setFont(Figures::font(Typography::font(TextStyle::callout)));
    controls_ = makeControls();
    // Each chrome layer gets its own opacity effect, as an effect can belong to just one widget.
    // The filter is also installed on the children, because a pointer over a button sends its
    // events to the button and not to the bar. Widgets added later are not covered: rebuildChips()
    // installs the filter on its chips itself.
    for (QWidget* layer : {header_, static_cast<QWidget*>(rangeChip_), controls_}) {
        layer->setGraphicsEffect(new QGraphicsOpacityEffect(layer));
        layer->setMouseTracking(true);
        layer->installEventFilter(this);
        for (auto* child : layer->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(200);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setChromeOpacity(v.toDouble()); });
    // Faded out, the chrome takes no clicks: the click layer beneath has them.
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        // After a fade-in chromeTarget_ is true and the layers stay visible; after a fade-out it
        // is false and they are hidden.
        for (QWidget* layer : {header_, static_cast<QWidget*>(rangeChip_), controls_}) layer->setVisible(chromeTarget_);
    });
    setChromeOpacity(1); // an opacity effect starts at 0.7
    setMinimumSize(640, 420);
    refreshIcons();
    refresh();
}

// Sets no icon, since icons depend on the palette: refreshIcons() and refreshTransport() supply
// them and renew them later.
QToolButton* ComparisonStage::iconButton(QWidget* parent, const QString& accessibleName, const QString& help) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setAccessibleName(accessibleName);
    button->setToolTip(help);
    button->setIconSize({18, 18});
    return button;
}

QWidget* ComparisonStage::makeHeader() {
    auto* bar = new ComparisonChromeBar(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    auto* picker = new QWidget(bar);
    picker->setFixedWidth(200);
    picker->setAccessibleName(tr("Layout"));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    layoutGroup_ = new QButtonGroup(this);
    for (auto layout : {StageLayout::flip, StageLayout::sideBySide}) {
        auto* segment = new QToolButton(picker);
        segment->setText(qs(ComparisonSession::title(layout)));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segments->addWidget(segment);
        // The button's id is the layout's enum value. The click handler turns it back into a
        // layout, and refresh() uses it to find the button to check.
        layoutGroup_->addButton(segment, int(layout));
    }
    layoutPicker_ = picker;
    // idClicked is emitted for clicks only, so the setChecked() in refresh() does not come back
    // here as a choice.
    connect(layoutGroup_, &QButtonGroup::idClicked, this, [this](int id) { session_.setLayout(StageLayout(id)); });
    row->addWidget(picker);

    // As wide as its chips while the header has room; narrower, it scrolls and shows arrows.
    chips_ = new ChipStrip(bar);
    chips_->setToolTip(tr("Switch with Tab, the number keys, or click the picture"));
    row->addWidget(chips_);
    row->addStretch(1);

    notice_ = new SymbolLabel(bar);
    row->addWidget(notice_);
    notes_ = new InfoButton({}, {}, {}, bar);
    row->addWidget(notes_);

    // Queueing has two forms: this button acts on the column in front in the flip layout, while
    // the menu below lets the user pick a sample when all are side by side. refreshHeader() shows
    // at most one of them.
    queue_ = new ProminentButton(tr("Queue Full Video"), bar);
    connect(queue_, &QPushButton::clicked, this, [this] {
        // The column is looked up at the click. With no column shown, or one without a profile,
        // nothing is queued.
        auto shown = session_.shownColumn();
        if (!shown) return;
        const auto& slot = session_.comparison().columns()[*shown];
        if (slot.profile) session_.enqueue(*slot.profile, slot.title);
    });
    row->addWidget(queue_);
    queueMenu_ = new QToolButton(bar);
    queueMenu_->setText(tr("Queue Full Video"));
    queueMenu_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    queueMenu_->setPopupMode(QToolButton::InstantPopup);
    queueMenu_->setToolTip(tr("Add the whole video to the queue with the settings of a sample"));
    // The menu stays the same object for the life of the button; rebuildChips() clears and refills
    // it.
    queueMenu_->setMenu(new QMenu(queueMenu_));
    row->addWidget(queueMenu_);

    fullScreen_ = iconButton(bar, tr("Full Screen"), tr("Full Screen (%1)").arg(stageKeyName(Qt::Key_F)));
    connect(fullScreen_, &QToolButton::clicked, this, [this] { toggleFullScreen(); });
    row->addWidget(fullScreen_);
    return bar;
}

QWidget* ComparisonStage::makeControls() {
    auto* bar = new ComparisonChromeBar(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    // The handlers below keep this reference as long as the buttons live, so the session has to
    // keep the same comparison object all that time.
    auto& comparison = session_.comparison();

    play_ = iconButton(bar, tr("Play"), {});
    play_->setFixedWidth(28);
    connect(play_, &QToolButton::clicked, this, [&comparison] { comparison.togglePlay(); });
    previous_ = iconButton(bar, tr("Previous Frame"), tr("Previous frame (%1)").arg(stageKeyName(Qt::Key_Left)));
    connect(previous_, &QToolButton::clicked, this, [&comparison] { comparison.step(-1); });
    next_ = iconButton(bar, tr("Next Frame"), tr("Next frame (%1)").arg(stageKeyName(Qt::Key_Right)));
    connect(next_, &QToolButton::clicked, this, [&comparison] { comparison.step(1); });
    position_ = new QSlider(Qt::Horizontal, bar);
    position_->setRange(0, positionSteps);
    position_->setAccessibleName(tr("Position"));
    // Turns steps into seconds: 250 of 1000 in an 8 s sample seeks to 2.0 s. The lower bound of
    // 0.1 s matches the one in refreshTransport(), so both directions use the same scale.
    connect(position_, &QSlider::valueChanged, this, [this, &comparison](int value) {
        comparison.seek(value * std::max(comparison.length(), 0.1) / positionSteps);
    });
    time_ = new QLabel(bar);
    time_->setFont(Figures::font(font()));
    // A fixed width keeps the slider beside it from changing size as the time text changes.
    time_->setFixedWidth(90);
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    loop_ = iconButton(bar, tr("Loop"), tr("Loop the sample"));
    loop_->setCheckable(true);
    // toggled also fires when code changes the state, so refreshTransport() blocks signals before
    // it sets this button and the mute button.
    connect(loop_, &QToolButton::toggled, this, [&comparison](bool on) { comparison.setLoops(on); });
    mute_ = iconButton(bar, tr("Mute"), tr("Mute (%1)").arg(stageKeyName(Qt::Key_M)));
    mute_->setCheckable(true);
    connect(mute_, &QToolButton::toggled, this, [&comparison](bool on) { comparison.setMuted(on); });
    add_ = iconButton(bar, tr("Add Variant"), {});
    connect(add_, &QToolButton::clicked, this, [this] { session_.addVariantFromStage(); });
    change_ = new QPushButton(tr("Change Sample…"), bar);
    change_->setToolTip(tr("Back to the choices: other part, other settings. Samples already encoded are kept."));
    connect(change_, &QPushButton::clicked, this, [this] { session_.leaveStage(); });

    for (QWidget* w : std::initializer_list<QWidget*>{play_, previous_, next_}) row->addWidget(w);
    // The slider alone has a stretch factor and takes the width the buttons and the time leave
    // over.
    row->addWidget(position_, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{time_, loop_, mute_, add_, change_}) row->addWidget(w);
    return bar;
}

// Brings the whole stage in line with the session and may be called at any time. New columns come
// first, since the layout, the chips and the header below refer to columns by index.
void ComparisonStage::refresh() {
    const auto& columns = session_.comparison().columns();
    // Columns count as new when their number or the first player differs. The address is only
    // compared, never followed, so it may outlive its player. Without this test every refresh
    // would replace the views and chips.
    const void* first = columns.empty() ? nullptr : columns.front().player.get();
    if (columns.size() != shownSlots_ || first != shownFirstPlayer_) {
        shownSlots_ = columns.size();
        shownFirstPlayer_ = first;
        pictures_->setColumns(columns);
        rebuildChips();
    }
    const bool flip = session_.layout() == StageLayout::flip;
    pictures_->arrange(!flip, session_.shownColumn());
    layoutGroup_->button(int(session_.layout()))->setChecked(true);
    chips_->setVisible(flip);
    const auto shown = session_.shownColumn();
    for (qsizetype i = 0; i < chipButtons_.size(); ++i) {
        // With no column shown, no chip is marked as the front one.
        bool front = shown && qsizetype(*shown) == i;
        QColor fill = front ? Brand::accentFill(palette()) : labelColor(palette(), LabelTier::secondary, 0.2);
        QColor text = front ? palette().color(QPalette::HighlightedText) : labelColor(palette(), LabelTier::primary);
        // HexArgb writes the alpha value into the style sheet too; the plain colour name would
        // drop it and make a translucent fill opaque.
        chipButtons_[i]->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none; "
                                                      "border-radius: 11px; padding: 4px 10px; }")
                                           .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb)));
        // A click toggles a checkable chip by itself, so clicking the front chip would leave it
        // unchecked. This restores the state the session holds.
        chipButtons_[i]->setChecked(front);
        if (front) chips_->reveal(chipButtons_[i]);
    }
    refreshHeader();
    add_->setEnabled(session_.canAddVariant());
    add_->setToolTip(session_.canAddVariant()
                         ? tr("Add a variant. Samples already encoded are kept.")
                         : tr("No more than %1 variants can be compared at once").arg(ComparisonSession::maxVariants));
    // The range comes from the comparison and not from the session's own start and length, which
    // the setup screen edits. Without an item the old text stays.
    if (const auto& item = session_.item())
        rangeChip_->setText(qs(ComparisonSession::sampleRange(Seconds(session_.comparison().start()),
                                                              Seconds(session_.comparison().length()), item->duration)));
    rangeChip_->adjustSize();
    // A radius of half the height gives the chip round ends: a height of 24 px leads to 12 px.
    rangeChip_->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 204); padding: 3px 10px;"
                                             " border-radius: %1px; }")
                                  .arg(rangeChip_->sizeHint().height() / 2));

    const bool chrome = session_.chromeShown();
    // chromeTarget_ is where the last fade was heading. Comparing with it keeps repeated refreshes
    // from restarting a fade that is already running.
    if (chrome != chromeTarget_) {
        chromeTarget_ = chrome;
        fade_->stop();
        // The layers must be visible before a fade-in, because the end of the previous fade-out
        // hid them. For a fade-out they stay visible until it has finished.
        if (chrome)
            for (QWidget* layer : {header_, static_cast<QWidget*>(rangeChip_), controls_}) layer->show();
        // Starts from the present opacity, so a fade reversed halfway does not jump: turned round
        // at 0.4, it runs from 0.4 back to 1.
        fade_->setStartValue(chromeOpacity_);
        fade_->setEndValue(chrome ? 1.0 : 0.0);
        fade_->start();
    }
    // Comes after the texts and visibility have been set, because the layers' sizes follow from
    // their size hints.
    placeLayers();
    refreshTransport();
}

// Replaces the chips and the queue menu's items together, so the column indexes held by their
// handlers belong to the same set of columns.
void ComparisonStage::rebuildChips() {
    for (auto* chip : chipButtons_) {
        chips_->removeChip(chip);
        chip->hide();
        // Deleted later, so a chip that is still delivering its click is not destroyed during it.
        chip->deleteLater();
    }
    chipButtons_.clear();
    const auto& columns = session_.comparison().columns();
    // The menu changes only with the columns: an item's own action may be running when a notice
    // refreshes the header.
    auto* menu = queueMenu_->menu();
    menu->clear();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i].isSample) continue;
        // Numbered by column and not by menu position, so the numbers agree with the chips: if the
        // first of three columns is no sample, the menu starts at 2. The title is inserted last,
        // so a percent sign in it is not taken for a placeholder.
        auto* action = menu->addAction(QStringLiteral("%1  %2").arg(i + 1).arg(qs(columns[i].title)));
        connect(action, &QAction::triggered, this, [this, i] {
            const auto& slot = session_.comparison().columns().at(i);
            if (slot.profile) session_.enqueue(*slot.profile, slot.title);
        });
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto* chip = new QToolButton(chips_->content());
        chip->setCheckable(true);
        chip->setText(QStringLiteral("%1  %2").arg(i + 1).arg(qs(ComparisonSession::qualityWord(columns[i].profile))));
        chip->setFont(Typography::font(TextStyle::callout));
        chip->setToolTip(qs(columns[i].title));
        chip->setAccessibleName(qs(columns[i].title));
        // Chips are made after the constructor has installed its filters; without this, moving the
        // pointer over a chip would not be reported to the session.
        chip->installEventFilter(this);
        connect(chip, &QToolButton::clicked, this, [this, i] { session_.show(i); });
        chips_->insertChip(int(i), chip);
        chipButtons_.push_back(chip);
    }
}

// Updates the notice, the notes and the two queue controls. It leaves the menu's items alone and
// only decides whether the menu button is visible.
void ComparisonStage::refreshHeader() {
    const auto& columns = session_.comparison().columns();
    notice_->setVisible(session_.notice().has_value());
    if (const auto& notice = session_.notice())
        notice_->set("checkmark.circle.fill", LabelTier::secondary, qs(*notice), LabelTier::secondary);

    QStringList notes;
    // Each column with a note adds its title, a line break and the note; a blank line separates
    // the columns. With no notes the info button is hidden.
    for (const auto& slot : columns)
        if (slot.note) notes << qs(slot.title) + "\n" + qs(*slot.note);
    notes_->setVisible(!notes.isEmpty());
    notes_->setText(notes.join("\n\n"));

    const bool flip = session_.layout() == StageLayout::flip;
    const bool queueable = session_.canQueue();
    const auto shown = session_.shownColumn();
    queue_->setVisible(queueable && flip && shown.has_value());
    if (shown) {
        bool sample = columns[*shown].profile.has_value();
        // Icons are redrawn only when the enabled state really changes. With no column shown the
        // state is left as it was, since the button is hidden then.
        if (queue_->isEnabled() != sample) {
            queue_->setEnabled(sample);
            refreshIcons(); // its symbol takes the title's colour
        }
        queue_->setToolTip(sample ? tr("Add the whole video to the queue with the settings of this sample")
                                  : tr("The original is shown: switch to a sample to add the video with its settings"));
    }
    // Also hidden when the menu is empty, that is when none of the columns is a sample, so it
    // cannot open an empty menu.
    queueMenu_->setVisible(queueable && !flip && !queueMenu_->menu()->isEmpty());
}

// Reads only the playback state and leaves columns, layout and chrome alone, which makes it the
// light alternative to refresh() while the position moves.
void ComparisonStage::refreshTransport() {
    const auto& comparison = session_.comparison();
    const bool playing = comparison.isPlaying();
    play_->setAccessibleName(playing ? tr("Pause") : tr("Play"));
    play_->setToolTip((playing ? tr("Pause (%1)") : tr("Play (%1)")).arg(stageKeyName(Qt::Key_Space)));
    play_->setIcon(Symbols::icon(playing ? "pause.fill" : "play.fill", palette(), LabelTier::primary));
    // The lower bound avoids a division by zero for a length of 0. At 3 s of 8 s the slider is set
    // to 375.
    const double span = std::max(comparison.length(), 0.1);
    {
        // Without this, showing the position would emit valueChanged and seek the players to the
        // rounded position.
        QSignalBlocker quiet(position_);
        // While the user holds the handle it is not moved, so playback does not pull it away.
        if (!position_->isSliderDown()) position_->setValue(int(std::lround(comparison.position() / span * positionSteps)));
    }
    time_->setText(QString::asprintf("%.1f / %.1f s", comparison.position(), comparison.length()));
    {
        QSignalBlocker quiet(loop_);
        loop_->setChecked(comparison.loops());
    }
    {
        QSignalBlocker quiet(mute_);
        mute_->setChecked(comparison.isMuted());
    }
    mute_->setIcon(Symbols::icon(comparison.isMuted() ? "speaker.slash.fill" : "speaker.wave.2.fill", palette(),
                                 LabelTier::primary));
}

// Needed at the start, after a palette change and when the queue button's enabled state changes.
// Play and mute are not set here, as their icons depend on playback and belong to
// refreshTransport().
void ComparisonStage::refreshIcons() {
    // Segments: the chosen one in the accent, as a segmented control shows it. Colours are spelled
    // out, so a palette change restyles them.
    const QPalette p = palette();
    layoutPicker_->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid %1; padding: 3px 8px; background: %2; color: %3; }"
                       "QToolButton:checked { background: %4; color: %5; }")
            .arg(p.color(QPalette::Mid).name(), p.color(QPalette::Button).name(), p.color(QPalette::ButtonText).name(),
                 Brand::accentFill(p).name(), p.color(QPalette::HighlightedText).name()));
    previous_->setIcon(Symbols::icon("backward.frame.fill", palette(), LabelTier::primary));
    next_->setIcon(Symbols::icon("forward.frame.fill", palette(), LabelTier::primary));
    loop_->setIcon(Symbols::icon("repeat", palette(), LabelTier::primary));
    add_->setIcon(Symbols::icon("plus", palette(), LabelTier::primary));
    queue_->setIcon(Symbols::icon("plus", queue_->isEnabled() ? palette().color(QPalette::HighlightedText)
                                                                : labelColor(palette(), LabelTier::tertiary)));
    queueMenu_->setIcon(Symbols::icon("plus", palette(), LabelTier::primary));
    fullScreen_->setIcon(Symbols::icon("arrow.up.left.and.arrow.down.right", palette(), LabelTier::primary));
}

// Returns true when the key belongs to the stage, even if it has no effect at the moment, and
// false when the caller should handle it otherwise.
bool ComparisonStage::handleKey(QKeyEvent* event) {
    auto& comparison = session_.comparison();
    // The keypad flag is ignored, so digits on the keypad work like those above the letters. On
    // macOS the arrow keys carry this flag as well.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // Shift+Tab arrives as Backtab with Shift still set, so it has to be handled before the test
    // that turns away all modifiers. In the side-by-side layout it does nothing but still counts
    // as used.
    if (key == Qt::Key_Backtab && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier) {
        if (session_.layout() == StageLayout::flip) session_.cycle(-1);
        return true;
    }
    if (modifiers != Qt::NoModifier) return false;
    switch (key) {
    case Qt::Key_Space:
        // Holding the key down toggles once and its repeats are swallowed. The arrow keys have no
        // such test, so holding one steps on frame by frame.
        if (!event->isAutoRepeat()) comparison.togglePlay();
        return true;
    case Qt::Key_Tab:
        if (session_.layout() == StageLayout::flip) session_.cycle(1);
        return true;
    case Qt::Key_Left:
        comparison.step(-1);
        return true;
    case Qt::Key_Right:
        comparison.step(1);
        return true;
    case Qt::Key_F:
        toggleFullScreen();
        return true;
    case Qt::Key_M:
        comparison.setMuted(!comparison.isMuted());
        return true;
    default:
        break;
    }
    // Limited to nine, as a column is chosen by a single digit. With three columns, keys 1 to 3
    // select indexes 0 to 2, and 4 is reported as unused.
    const std::size_t numbered = std::min<std::size_t>(comparison.columns().size(), 9);
    if (key >= Qt::Key_1 && key < Qt::Key_1 + int(numbered)) {
        session_.showOnly(std::size_t(key - Qt::Key_1));
        return true;
    }
    return false;
}

// Acts on the top-level window that contains the stage and does nothing while that window is not
// visible.
void ComparisonStage::toggleFullScreen() {
    QWidget* window = this->window();
    if (!window || !window->isVisible()) return;
    if (window->isFullScreen()) window->showNormal();
    else window->showFullScreen();
}

// Remembers the value as the starting point for a later fade. The cast relies on the constructor
// having given exactly these three layers an opacity effect.
void ComparisonStage::setChromeOpacity(double opacity) {
    chromeOpacity_ = opacity;
    for (QWidget* layer : {header_, static_cast<QWidget*>(rangeChip_), controls_}) {
        auto* effect = static_cast<QGraphicsOpacityEffect*>(layer->graphicsEffect());
        effect->setOpacity(opacity);
        // Fully shown, the layer paints directly instead of through an offscreen copy.
        effect->setEnabled(opacity < 1);
    }
}

// The layers overlap and so are not in a layout; their places are computed here after each refresh
// and each resize.
void ComparisonStage::placeLayers() {
    pictures_->setGeometry(rect());
    clickLayer_->setGeometry(rect());
    header_->setGeometry(0, 0, width(), header_->sizeHint().height());
    // Measured again because refresh() sets the style sheet, with its padding, after its own
    // adjustSize(); centring needs the final width.
    rangeChip_->adjustSize();
    rangeChip_->move((width() - rangeChip_->width()) / 2, header_->height() + 6);
    const int controlsHeight = controls_->sizeHint().height();
    controls_->setGeometry(0, height() - controlsHeight, width(), controlsHeight);
    // The click layer is raised first and the chrome after it. In the other order the click layer
    // would cover the buttons and take their clicks.
    clickLayer_->raise();
    for (QWidget* layer : {header_, static_cast<QWidget*>(rangeChip_), controls_}) layer->raise();
}

void ComparisonStage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::black);
}

void ComparisonStage::resizeEvent(QResizeEvent*) {
    placeLayers();
}

void ComparisonStage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change can arrive while the constructor is still running, before the controls
    // exist. refresh() follows because the chips' colours are computed there and not in
    // refreshIcons().
    if (event->type() == QEvent::PaletteChange && controls_) {
        refreshIcons();
        refresh();
    }
}

// Watches the click layer, the chrome layers, their children and the chips. Apart from a left
// click on the click layer, events are passed on, so buttons keep working as usual.
bool ComparisonStage::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // Both kinds are needed: a widget without mouse tracking sends no MouseMove unless a button is
    // held, but with hover enabled it still sends HoverMove.
    case QEvent::MouseMove:
    case QEvent::HoverMove:
        session_.pokeChrome();
        break;
    case QEvent::Leave:
        // The pointer leaving the stage; the chrome's own widgets see a Leave also when they hide,
        // which must not bring the chrome back.
        if (watched == clickLayer_) session_.pokeChrome();
        break;
    case QEvent::MouseButtonRelease:
        // A left click on the picture toggles playback side by side and brings the next column to
        // the front in the flip layout. Other buttons, and releases over the chrome, are not
        // treated as picture clicks.
        if (watched == clickLayer_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (session_.layout() == StageLayout::sideBySide) session_.comparison().togglePlay();
            else session_.cycle(1);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace shrinkwell
