/*
 * Shows what the job queue is doing and lets the user run, pause and cancel it. Signals from the
 * jobs model and the settings meet in scheduleRefresh, which posts one refresh; that reads the
 * model, settings and governor again and writes the result into the widgets. The buttons and the
 * quiet-mode box only pass the user's wish on, and the header follows at its next refresh. Each
 * refresh ends in fitStatusRow, which also runs on resizes and on font or style changes. The jobs
 * model is required, while the settings and the app model may be null.
 */
#include "ui/jobs/QueueHeader.h"

#include "appmodel/AppModel.h"
#include "appmodel/jobs/JobsModel.h"
#include "appmodel/jobs/QueueTexts.h"
#include "runtime/Numbers.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SavingsBar.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace shrinkwell {

QueueHeader::QueueHeader(const UiContext& context, QWidget* parent)
    : QWidget(parent), context_(context), banner_(new QLabel(this)), status_(new QLabel(this)),
      remaining_(new QLabel(this)), cancel_(new QPushButton(tr("Cancel Current Job"), this)),
      start_(new QPushButton(this)), progress_(new SavingsBar(this)), temperature_(new SymbolLabel(this)),
      fan_(new SymbolLabel(this)), quiet_(new QCheckBox(tr("Quiet mode"), this)), quietInfo_(new InfoButton({}, {}, {}, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    banner_->setWordWrap(true);
    banner_->setContentsMargins(10, 8, 10, 8);
    // A QLabel fills no background by itself; without this the tint that restyle puts in the
    // Window role would not show.
    banner_->setAutoFillBackground(true);
    // QueueScreen later adds this label to its own outer layout, which takes it out of this
    // column, so hiding the header does not hide the banner.
    column->addWidget(banner_);

    statusRow_ = new QHBoxLayout;
    auto* statusRow = statusRow_;
    statusRow->setSpacing(12);
    status_->setFont(Typography::font(TextStyle::title3, QFont::DemiBold));
    remaining_->setFont(Figures::font(font()));
    statusRow->addWidget(status_);
    statusRow->addStretch();
    statusRow->addWidget(remaining_);
    statusRow->addWidget(cancel_);
    statusRow->addWidget(start_);
    column->addLayout(statusRow);

    progress_->setBarHeight(8);
    progress_->setAccessibleName(tr("Progress"));
    column->addWidget(progress_);

    auto* quietRow = new QHBoxLayout;
    quietRow->setSpacing(14);
    for (auto* label : {temperature_, fan_}) {
        label->setFont(Figures::font(font()));
        quietRow->addWidget(label);
    }
    quietRow->addStretch();
    quietRow->addWidget(quiet_);
    quietRow->addWidget(quietInfo_);
    column->addLayout(quietRow);

    // Outside a dialog a push button takes only Space; the focused run buttons take Enter too, as
    // their focus frame promises.
    for (QPushButton* button : {cancel_, start_}) button->setAutoDefault(true);
    connect(cancel_, &QPushButton::clicked, this, [this] { context_.jobs->cancelCurrent(); });
    connect(start_, &QPushButton::clicked, this, [this] { pressStart(); });
    // toggled fires for changes made in code as well as by the user, so a value the setting
    // already holds ends here. The setting is written before syncQuietSettings is called.
    connect(quiet_, &QCheckBox::toggled, this, [this](bool on) {
        if (!context_.settings || context_.settings->quietMode() == on) return;
        context_.settings->setQuietMode(on);
        if (context_.model) context_.model->syncQuietSettings();
    });

    JobsModel& jobs = *context_.jobs;
    connections_.push_back(jobs.stateChanged.connect([this] { scheduleRefresh(); }));
    connections_.push_back(jobs.telemetryChanged.connect([this] { scheduleRefresh(); }));
    connections_.push_back(jobs.lastErrorChanged.connect([this] { scheduleRefresh(); }));
    connections_.push_back(jobs.jobsChanged.connect([this](const JobListChange&) { scheduleRefresh(); }));
    if (context_.settings)
        connections_.push_back(context_.settings->changed.connect([this](std::string_view) { scheduleRefresh(); }));
    restyle();
    refresh();
}

void QueueHeader::pressStart() { context_.jobs->toggleRun(); }

// Of three signals in one turn the first finds the flag false and posts the call; the other two
// find it true and return. A posted call is dropped if the header is destroyed first.
void QueueHeader::scheduleRefresh() {
    if (std::exchange(refreshScheduled_, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refresh runs, so a signal sent meanwhile posts another pass instead
            // of being lost.
            refreshScheduled_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void QueueHeader::refresh() {
    const JobsModel& jobs = *context_.jobs;
    const auto state = jobs.state();
    // A label lays itself out again at every setText, even of its own text, and each layout reaches
    // up to the window: most refreshes change no text.
    const auto setText = [](QLabel* label, const std::string& text) {
        if (const QString now = qs(text); label->text() != now) label->setText(now);
    };

    const auto& problem = jobs.problem();
    restyle(); // the banner's tint tells a read-only queue (orange) from a failed save (red)
    banner_->setVisible(problem.has_value());
    if (problem) setText(banner_, *problem);

    setText(status_, QueueTexts::status(state));
    const auto remaining = QueueTexts::remaining(jobs.estimatedRemaining());
    remaining_->setVisible(remaining.has_value());
    if (remaining) setText(remaining_, *remaining);

    showIcons(state.isActive);
    // Only remembered here: fitStatusRow decides whether the button shows it.
    cancelTitle_ = qs(QueueTexts::cancelTitle(state));
    cancel_->setToolTip(qs(QueueTexts::cancelHelp(state)));
    cancel_->setAccessibleName(cancelTitle_);
    // Off while a cancel is under way, so a second click cannot ask again for the same job.
    cancel_->setEnabled(state.hasCurrentJob && !state.isCancellingCurrent);
    if (state.isActive) {
        start_->setText(tr("Pause Queue"));
        start_->setEnabled(true);
        start_->setToolTip(tr("Finish the current job, then stop. Nothing is suspended mid-encode. Ctrl+R"));
        // QueueScreen passes an unused Enter to this button only while it is the default, so
        // clearing the flag keeps such an Enter from pausing a running queue.
        start_->setDefault(false);
    } else {
        start_->setText(qs(QueueTexts::startTitle(state)));
        const auto blocked = QueueTexts::startBlocked(state, jobs.ownsQueue(), jobs.readOnlyReason());
        start_->setEnabled(!blocked);
        start_->setToolTip(blocked ? qs(*blocked) : tr("Compress the waiting jobs one by one. Ctrl+R"));
        start_->setDefault(!blocked);
    }

    // A paused queue may still be finishing its job: isActive is false but hasCurrentJob true, so
    // the bar stays until that job ends.
    const bool idle = !state.isActive && !state.hasCurrentJob;
    progress_->setVisible(!idle);
    const double fraction = jobs.sessionProgress();
    progress_->setFraction(fraction);
    progress_->setAccessibleDescription(QString::fromStdString(percentText(std::max(0.0, fraction))));

    const auto temperature = QueueTexts::temperature(jobs.sensors());
    temperature_->setVisible(temperature.has_value());
    if (temperature) temperature_->set("thermometer.medium", LabelTier::secondary, qs(*temperature), LabelTier::secondary);
    const auto fan = QueueTexts::fan(jobs.sensors());
    fan_->setVisible(fan.has_value());
    if (fan) fan_->set("fanblades", LabelTier::secondary, qs(*fan), LabelTier::secondary);

    const bool hasFan = context_.model && context_.model->governor().hasFan();
    const bool quietMode = context_.settings && context_.settings->quietMode();
    const int limit = context_.settings ? int(context_.settings->quietFanLimit()) : 0;
    {
        // toggled would write the setting: with quiet mode stored as on and no fan, unchecking a
        // checked box here would store off and lose the user's choice.
        const QSignalBlocker block(quiet_);
        quiet_->setChecked(quietMode && hasFan);
    }
    quiet_->setEnabled(hasFan);
    quiet_->setToolTip(hasFan ? QString() : tr(QueueTexts::quietUnavailable));
    quietInfo_->setText(qs(QueueTexts::quietInfo(hasFan, quietMode, limit, jobs.quietStatus())));
    // Comes last because it measures the titles, icons and visibility set above.
    fitStatusRow();
}

namespace {

// What QPushButton::sizeHint gives for `text` beside the button's icon, without setting the text.
int buttonWidth(const QPushButton* button, const QString& text) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QFontMetrics metrics = button->fontMetrics();
    QSize content(text.isEmpty() ? 0 : metrics.size(Qt::TextShowMnemonic, text).width(), metrics.height());
    if (!option.icon.isNull()) {
        // Text 80 wide beside an icon 16 wide makes 80 + 16 + 4 = 100; the icon alone makes 16.
        // The style adds its own frame and margins afterwards.
        content.rwidth() += option.iconSize.width() + (text.isEmpty() ? 0 : 4);
        content.setHeight(std::max(content.height(), option.iconSize.height()));
    }
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, content, button).width();
}

} // namespace

// Cancel is measured with its full title even while only its symbol shows, so the outcome does not
// depend on what the button shows now and cannot flip back and forth.
void QueueHeader::fitStatusRow() {
    // Start and Pause are at least 104 wide whatever their title, so the row does not jump as the
    // title changes, and never narrower than the title they show.
    const int startWidth = std::max(startLeast, buttonWidth(start_, start_->text()));
    if (start_->minimumWidth() != startWidth) start_->setMinimumWidth(startWidth);
    // The status stays whole on its line: where the row is too narrow, Cancel shows its symbol alone
    // (its title stays its accessible name, its help the tooltip).
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const int gap = statusRow_->spacing();
    // isHidden rather than isVisible: before the window is shown no widget is visible, yet the
    // time will take its room.
    const int time = remaining_->isHidden() ? 0 : remaining_->sizeHint().width() + gap;
    // With gaps of 12, a status of 120, a time of 60, Cancel at 150 and Start at 104, this is 120
    // + 24 + 72 + 150 + 12 + 104 = 482; with side margins of 16 the title shows from a width of
    // 514.
    const int need = status_->sizeHint().width() + 2 * gap + time + buttonWidth(cancel_, cancelTitle_) + gap + startWidth;
    const QString shown = need <= room ? cancelTitle_ : QString();
    if (cancel_->text() != shown) cancel_->setText(shown);
}

void QueueHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitStatusRow();
}

void QueueHeader::showIcons(bool pause) {
    const std::pair shown{palette().cacheKey(), pause};
    // An empty optional equals no pair, so the first call sets both icons. A palette change
    // arrives through refresh with a new key and has them drawn again.
    if (iconsShown_ == shown) return;
    iconsShown_ = shown;
    cancel_->setIcon(Symbols::icon("stop.fill", palette(), LabelTier::primary));
    start_->setIcon(Symbols::icon(pause ? "pause.fill" : "play.fill", palette(), LabelTier::primary));
}

// Sets palettes on the child labels, not on the header, so it causes the header no further
// PaletteChange and cannot loop through changeEvent.
void QueueHeader::restyle() {
    QPalette warning = banner_->palette();
    QColor fill = Brand::color(context_.jobs && context_.jobs->isReadOnly() ? SystemColor::orange : SystemColor::red, palette());
    fill.setAlphaF(0.15);
    warning.setColor(QPalette::Window, fill);
    banner_->setPalette(warning);
    for (QLabel* label : {remaining_}) {
        QPalette secondary = label->palette();
        secondary.setColor(QPalette::WindowText, labelColor(palette(), LabelTier::secondary));
        label->setPalette(secondary);
    }
}

void QueueHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        restyle();
        refresh();
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitStatusRow();
    }
    QWidget::changeEvent(event);
}

} // namespace shrinkwell
