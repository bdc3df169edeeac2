/*
 * Builds the page that reports how far the library can shrink and queues the compression a user
 * picks. The store's figures drive it: its change signal rebuilds the headline and cards, then
 * picks the busy or the figures page. An add request from a card goes through confirm, planTurn
 * and ask to enqueue, whose callback reports the outcome. Settings and job signals refresh the
 * originals block and its forecast. The store is watched only while the page is shown, so
 * showEvent and hideEvent work as a pair, and the destructor ends a watch still open.
 */
#include "ui/overview/OverviewPage.h"

#include "ui/base/AppSignals.h"
#include "appmodel/AppModel.h"
#include "appmodel/overview/ArchiveForecast.h"
#include "appmodel/overview/OverviewActions.h"
#include "model/media/Format.h"
#include "model/settings/OriginalsHandling.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SettingsTabButton.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SegmentButton.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"
#include "ui/overview/OverviewCard.h"
#include "ui/overview/OverviewCardFrame.h"
#include "ui/overview/OverviewHeadline.h"
#include "ui/overview/RecentlyDeletedLine.h"

#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

// With the home directory /home/me, "/home/me/Pictures" becomes "~/Pictures". The slash in the
// test keeps "/home/me2/Pictures" as it is, and the home directory itself is also left
// unshortened.
QString tildePath(const std::filesystem::path& path) {
    const QString text = QString::fromStdString(path.string());
    const QString home = QDir::homePath();
    return text.startsWith(home + "/") ? "~" + text.mid(home.size()) : text;
}

QString videoSizeInfo(const AppSettings& settings) {
    switch (settings.outputResolution()) {
    case OutputResolution::automatic:
        return "At Low and Medium, videos larger than Full HD are shrunk to 1080p HEVC; High keeps their resolution.";
    case OutputResolution::original: return "Videos are re-encoded to HEVC at their own resolution.";
    default:
        return "Videos larger than " + QString::fromStdString(settings.outputFormat().resolutionTitle()) +
               " are shrunk to it as HEVC.";
    }
}

// Blocks until the question is answered. Cancel is the default button, so Return alone adds
// nothing, and closing the box counts as a no because only a click on the accept button gives
// true.
bool askInDialog(QWidget* parent, const QString& title, const QString& message, const QString& accept) {
    QMessageBox ask(QMessageBox::Question, title, title, QMessageBox::NoButton, parent);
    ask.setInformativeText(message);
    ask.setWindowModality(Qt::WindowModal);
    QPushButton* add = ask.addButton(accept, QMessageBox::AcceptRole);
    QPushButton* cancel = ask.addButton(QMessageBox::Cancel);
    ask.setDefaultButton(cancel);
    ask.exec();
    return ask.clickedButton() == add;
}

} // namespace

// The model is dereferenced before the body runs, so this constructor needs a context with a
// model.
OverviewPage::OverviewPage(const UiContext& context, QWidget* parent)
    : OverviewPage(context, context.model->overviewStore(), parent) {}

// The store is held by reference and used again in the destructor, so it has to outlive the page.
OverviewPage::OverviewPage(const UiContext& context, OverviewStore& store, QWidget* parent)
    : QWidget(parent), context_(context), store_(store) {
    setWindowTitle(tr("Overview"));
    confirm_ = [this](const QString& title, const QString& message, const QString& accept) {
        return askInDialog(this, title, message, accept);
    };
    notify_ = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
        box.setWindowModality(Qt::WindowModal);
        box.exec();
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The order of adding gives the indexes: 0 is the busy indicator, 1 the figures.
    // refreshFigures and showsFigures rely on these numbers.
    pages_ = new QStackedWidget;
    auto* busy = new QWidget;
    auto* centre = new QVBoxLayout(busy);
    auto* spinner = new Spinner(busy);
    spinner->setFixedSize(24, 24);
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    pages_->addWidget(busy);
    library_ = new LibraryStateView(context, pages_, this);
    layout->addWidget(library_);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    figuresPage_ = new QWidget;
    auto* centred = new QHBoxLayout(figuresPage_);
    centred->setContentsMargins(28, 20, 28, 20);
    // With a font of 13 pixels the width limit below comes to 63 * 13 = 819 pixels.
    auto* content = new QWidget;
    // A readable measure in the present font: a larger font widens the column instead of cutting its rows.
    content->setMaximumWidth(63 * QFontInfo(content->font()).pixelSize());
    figuresColumn_ = new QVBoxLayout(content);
    figuresColumn_->setContentsMargins(0, 0, 0, 0);
    figuresColumn_->setSpacing(16);
    // The originals block is made before the first refresh calls below, which use the widgets it
    // stores in members. The figures are not in the column yet; rebuildFigures puts them above
    // this block.
    figuresColumn_->addWidget(makeOriginalsBlock());
    recentlyDeleted_ = new RecentlyDeletedLine(context);
    figuresColumn_->addWidget(recentlyDeleted_);
    figuresColumn_->addStretch();
    centred->addWidget(content, 1, Qt::AlignHCenter);
    scroll->setWidget(figuresPage_);
    pages_->addWidget(scroll);

    AppModel& model = *context.model;
    // The cards are rebuilt first, so the figures page already has its new content when the stack
    // turns to it.
    observers_.push_back(store_.figuresChanged.connect([this] {
        rebuildFigures();
        refreshFigures();
    }));
    // These settings decide which choice is checked or what the info text says, including the
    // folder it names.
    observers_.push_back(model.settings().changed.connect([this](std::string_view name) {
        if (name == "keepOriginals" || name == "deleteOriginalsWhenDone" || name == "importIntoPhotos" || name == "outputRoot" ||
            name == "outputRootPath")
            refreshOriginals();
        // The video card receives its explanation when it is built, and that text depends on the
        // resolution, so the cards are built anew.
        if (name == "outputResolution") rebuildFigures();
    }));
    if (context.jobs)
        observers_.push_back(context.jobs->jobsChanged.connect([this](const JobListChange& change) {
            // A running job's progress changes nothing queued. The forecast counts every job, so a
            // hidden page counts once when it is shown instead of at every change of a long list.
            if (change.removed.empty() && change.inserted.empty() && change.updated.empty()) return;
            if (isVisible()) refreshArchiveForecast();
            else forecastStale_ = true;
        }));
    // The store may already hold figures from an earlier page, in which case no signal would come
    // to show them. The first state is therefore filled in here.
    rebuildFigures();
    refreshOriginals();
    refreshArchiveForecast();
    refreshFigures();
}

OverviewPage::~OverviewPage() {
    // The connections go first, so that a change signalled while the watch ends does not reach a
    // page that is being taken down.
    observers_.clear();
    // A page destroyed while still shown has had no hideEvent of its own to end the watch.
    if (watching_) store_.setWatched(false);
}

bool OverviewPage::showsFigures() const { return library_->showsList() && pages_->currentIndex() == 1; }

void OverviewPage::refreshFigures() { pages_->setCurrentIndex(store_.figures() ? 1 : 0); }

QString OverviewPage::cardInfo(Card card, bool isRough) const {
    const bool photos = card == Card::photos;
    QString text = photos ? "Photos become HEIC with the same date, place and albums. Live Photos keep their video, HDR "
                            "and Portrait keep their extras."
                          : videoSizeInfo(*context_.settings) +
                                " Videos that are 1080p or smaller, such as 720p, are re-encoded at their own size. "
                                "Slo-mo, Cinematic and Time-lapse stay what they are. Videos that would lose their "
                                "Dolby Vision layer are left out when you add a whole group.";
    if (isRough) text += "\n\n\u2248 marks a rough guess: nothing was measured for some of these yet.";
    return text + "\n\nTime is estimated from what this computer has already compressed. It appears after the first "
                  "finished job.";
}

// Throws away the whole figures widget and builds a new one from the store. The headline and cards
// are its children and die with it, so their pointers are cleared at once and stay null for
// whatever is not built again. Callers of the accessors should fetch these pointers anew after a
// change of figures, resolution or palette.
void OverviewPage::rebuildFigures() {
    delete figures_;
    figures_ = nullptr;
    headline_ = nullptr;
    videoCard_ = photoCard_ = nullptr;
    rescanCard_ = nullptr;
    if (!store_.figures()) return;
    const OverviewData& data = store_.figures()->data;
    const OverviewPaces& paces = store_.figures()->paces;
    figures_ = new QWidget;
    auto* column = new QVBoxLayout(figures_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const OverviewData::Total videos = OverviewData::total(data.videos);
    const OverviewData::Total photos = OverviewData::total(data.photos);
    headline_ = new OverviewHeadline;
    // The headline covers both kinds together: videos going from 40 to 15 GB and photos from 10 to
    // 5 GB give it 50 and 20, a saving of 30 GB.
    headline_->setTotals(videos.before + photos.before, videos.after + photos.after);
    column->addWidget(headline_);
    auto wire = [this](OverviewCard* card) {
        connect(card, &OverviewCard::showRequested, this, &OverviewPage::showLine);
        connect(card, &OverviewCard::addRequested, this, &OverviewPage::confirm);
    };
    if (!data.videos.empty()) {
        videoCard_ = new OverviewCard(tr("Videos"), "film", data.videos, paces, cardInfo(Card::videos, videos.isRough));
        wire(videoCard_);
        column->addWidget(videoCard_);
    }
    // Photos have three cases: not scanned gives a card with a rescan button, scanned with lines
    // gives the normal card, and scanned without lines gives no card. The scan state is tested
    // first, so an unscanned library is not mistaken for one with nothing to compress.
    if (!data.photosScanned) {
        auto* card = new OverviewCardFrame;
        rescanCard_ = card;
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(18, 18, 18, 18);
        row->setSpacing(12);
        auto* name = new SymbolLabel;
        name->set("photo", LabelTier::primary, tr("Photos"), LabelTier::primary);
        name->setFont(Typography::font(TextStyle::title2, QFont::DemiBold));
        row->addWidget(name);
        auto* note = new SymbolLabel;
        note->set({}, LabelTier::secondary, tr("Not scanned yet"), LabelTier::secondary);
        row->addWidget(note);
        row->addStretch();
        auto* rescan = new QPushButton(tr("Rescan Library"));
        connect(rescan, &QPushButton::clicked, this, [this] { context_.model->scan().startAudit(ScanMode::shown); });
        row->addWidget(rescan);
        column->addWidget(card);
    } else if (!data.photos.empty()) {
        photoCard_ = new OverviewCard(tr("Photos"), "photo", data.photos, paces, cardInfo(Card::photos, photos.isRough));
        wire(photoCard_);
        column->addWidget(photoCard_);
    }
    // Position 0 keeps the figures above the originals block and the Recently Deleted line, which
    // stay in the column through every rebuild.
    figuresColumn_->insertWidget(0, figures_);
}

// Lays out the block once and leaves its state open: the checked segment, the warning and the info
// button come from refreshOriginals, the forecast from refreshArchiveForecast.
QWidget* OverviewPage::makeOriginalsBlock() {
    auto* block = new OverviewCardFrame;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(18, 12, 18, 12);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    column->addLayout(row);
    auto* name = new SymbolLabel;
    name->set("archivebox", LabelTier::primary, tr("Originals"), LabelTier::primary);
    name->setFont(Typography::font(TextStyle::title3, QFont::DemiBold));
    row->addWidget(name);
    originalsChoice_ = new QButtonGroup(block);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    const QString choices[] = {tr("Keep in a folder"), tr("Don\u2019t keep")};
    // The index becomes the button's id: 0 keeps originals, 1 does not. The click handler and
    // refreshOriginals use the same two numbers, so reordering the choices means changing all
    // three places.
    for (int i = 0; i < 2; ++i) {
        // Tinted when chosen: a plain checked button is hard to tell apart in a dark palette.
        auto* segment = new SegmentButton(choices[i]);
        segment->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        segment->setToolTip(tr("What happens to an original before it leaves the library"));
        originalsChoice_->addButton(segment, i);
        segments->addWidget(segment);
    }
    originalsChoice_->setExclusive(true);
    // idClicked comes from a click and not from setChecked, so refreshOriginals can set the
    // checked segment without writing the setting back.
    connect(originalsChoice_, &QButtonGroup::idClicked, this,
            [this](int id) { context_.settings->setKeepOriginals(id == 0); });
    row->addLayout(segments);
    auto* warning = new QLabel;
    warning->setPixmap(Symbols::icon("exclamationmark.triangle.fill", palette(), SystemColor::orange).pixmap(16, 16));
    warning->setToolTip(tr("Without a saved original, compression cannot be undone once the original leaves Recently "
                           "Deleted."));
    warning->setAccessibleName(tr("Compression cannot be undone"));
    originalsWarning_ = warning;
    row->addWidget(warning);
    originalsInfoHolder_ = new QWidget;
    auto* holder = new QHBoxLayout(originalsInfoHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    row->addWidget(originalsInfoHolder_);
    row->addStretch();
    row->addWidget(new SettingsTabButton(SettingsTab::storage));
    archiveForecast_ = new QLabel;
    archiveForecast_->setWordWrap(true);
    column->addWidget(archiveForecast_);
    return block;
}

// Works the forecast out from the full job list each time. The text colour is taken from the
// page's palette, since the label's own WindowText is overwritten here and would no longer follow
// the theme.
void OverviewPage::refreshArchiveForecast() {
    const auto forecast = context_.jobs ? ArchiveForecast::of(context_.jobs->jobs()) : ArchiveForecast{};
    archiveForecast_->setText(QString::fromStdString(forecast.text()));
    archiveForecast_->setVisible(forecast.count >= 1);
    QPalette secondary = archiveForecast_->palette();
    secondary.setColor(QPalette::WindowText, labelColor(palette(), LabelTier::secondary));
    archiveForecast_->setPalette(secondary);
}

void OverviewPage::refreshOriginals() {
    const AppSettings& settings = *context_.settings;
    const bool keep = settings.keepOriginals();
    originalsChoice_->button(keep ? 0 : 1)->setChecked(true);
    originalsWarning_->setVisible(!keep);
    const auto originals = OriginalsHandling::of(settings);
    QString info = QString::fromStdString(originals.compressingText()) + "\n\n";
    info += keep ? "Keep in a folder: each original is saved to " + tildePath(settings.originalsDirectory()) +
                       " before it can leave the library. Put this folder on an external drive, and you can always "
                       "go back to the full-size files."
                 : QString::fromStdString(originals.notKeptText());
    QLayout* holder = originalsInfoHolder_->layout();
    // The info button gets its text when it is made, so a new one replaces it. Taking an item from
    // a layout does not delete its widget; the widget goes first because it is reached through the
    // item.
    while (QLayoutItem* item = holder->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    holder->addWidget(new InfoButton(info));
}

QString OverviewPage::confirmationTitle(const OverviewData::Line& line, int adding) const {
    return QString::fromStdString("Add " + (line.target.isPhotos() ? Format::photos(adding) : Format::videos(adding)) +
                                  " to the queue?");
}

// Puts together the sizes, the time if the paces can give one, and what happens to the originals.
// ask passes the part of the line that will be added, so the figures describe that part and not
// the whole line.
QString OverviewPage::confirmationMessage(const OverviewData::Line& line) const {
    // A figure keeps its unit on its line however narrow the box wraps the sentence.
    const auto figure = [](std::int64_t bytes) { return unbroken(Format::roundSize(bytes)); };
    QString message = figure(line.before) + " now, about " + figure(line.after) + " after.";
    if (store_.figures())
        if (const auto seconds = store_.figures()->paces.seconds(line))
            message += QString::fromStdString(" It takes " + Format::roughTime(Seconds(*seconds)) + ".");
    message += QString::fromStdString(" " + OriginalsHandling::of(*context_.settings).queueingText());
    return message;
}

void OverviewPage::confirm(const OverviewData::Line& line) {
    // Counted before asking: a question whose answer adds nothing is never put. A slice a turn, so
    // the window goes on drawing and answering while a large line is counted.
    if (planner_) return;
    // From here until planTurn moves it out, a planner in this member marks an add as being
    // counted, and further requests return early.
    planner_ = std::make_unique<OverviewActions::AddPlanner>(*context_.model, line);
    planTurn();
}

void OverviewPage::planTurn() {
    if (!planner_) return;
    // step answers false while there is more to count. The zero timer lets waiting events run
    // before the next slice, and having the page as its context means it does not fire after the
    // page is gone.
    if (!planner_->step()) {
        QTimer::singleShot(0, this, &OverviewPage::planTurn);
        return;
    }
    // Moving the planner out frees the member before the question opens, so the next add is not
    // refused. The local keeps the planner alive until ask returns, as the line handed over may
    // refer into it.
    const std::unique_ptr<OverviewActions::AddPlanner> planner = std::move(planner_);
    ask(planner->take(), planner->line());
}

void OverviewPage::ask(OverviewActions::AddPlan plan, const OverviewData::Line& line) {
    // With nothing to add there is no question, only a notice with the reasons. If there is no
    // message either, the request ends silently.
    if (plan.adding < 1) {
        if (const auto message = OverviewActions::nothingAddedMessage(plan.report))
            notify_(tr("Nothing was added"), QString::fromStdString(*message));
        return;
    }
    // The button and the title both count plan.adding, so they name the same number even when some
    // of the line's items are left out.
    const QString count = QString::fromStdString(line.target.isPhotos() ? Format::photos(plan.adding) : Format::videos(plan.adding));
    // The line's other items are told by their reasons, so the question's count agrees with the line's.
    QString message = confirmationMessage(plan.adds);
    if (const std::string leftOut = OverviewActions::leftOutSentences(plan.report); !leftOut.empty())
        message += " " + QString::fromStdString(leftOut);
    if (confirm_(confirmationTitle(line, plan.adding), message, "Add " + count + " to Queue"))
        enqueue(std::move(plan));
}

// Works out the plan in one call instead of in slices, so the caller waits until the whole line is
// counted.
void OverviewPage::enqueue(const OverviewData::Line& line) { enqueue(OverviewActions::plan(*context_.model, line)); }

void OverviewPage::enqueue(OverviewActions::AddPlan plan) {
    // The report can arrive after the page has been destroyed. The guarded pointer turns null
    // then, and the callback does nothing.
    QPointer<OverviewPage> self(this);
    OverviewActions::enqueue(*context_.model, std::move(plan), [self](const OverviewActions::QueueReport& report) {
        if (!self) return;
        // One queued item is enough to move to the queue. The notice about items left out follows,
        // so it appears over the section that shows the rest.
        if (report.outcome.queued > 0) {
            if (self->context_.bus) self->context_.bus->showSection(SidebarSection::queue);
            if (const auto message = OverviewActions::partlyAddedMessage(report))
                self->notify_(QString::fromStdString(OverviewActions::addedTitle(report)), QString::fromStdString(*message));
            return;
        }
        if (const auto message = OverviewActions::nothingAddedMessage(report))
            self->notify_(tr("Nothing was added"), QString::fromStdString(*message));
    });
}

void OverviewPage::showLine(const OverviewData::Line& line) {
    OverviewActions::show(*context_.model, line);
    if (context_.bus) context_.bus->showSection(line.target.isPhotos() ? SidebarSection::photos : SidebarSection::videos);
}

void OverviewPage::setDialogs(std::function<bool(const QString&, const QString&, const QString&)> confirm,
                              std::function<void(const QString&, const QString&)> notify) {
    // Both are called without a test, so each needs a real function; an empty one would throw when
    // called.
    confirm_ = std::move(confirm);
    notify_ = std::move(notify);
}

void OverviewPage::showEvent(QShowEvent* event) {
    // The exchange makes repeated show events harmless: the store hears true only when the page
    // was not watching, and hideEvent mirrors this with false.
    if (!std::exchange(watching_, true)) store_.setWatched(true);
    // Makes up for job changes that came while the page was hidden, with one count however many
    // there were.
    if (std::exchange(forecastStale_, false)) refreshArchiveForecast();
    QWidget::showEvent(event);
    recentlyDeleted_->look();
}

void OverviewPage::hideEvent(QHideEvent* event) {
    if (std::exchange(watching_, false)) store_.setWatched(false);
    QWidget::hideEvent(event);
}

void OverviewPage::changeEvent(QEvent* event) {
    // The figures' colours are read when they are built.
    if (event->type() == QEvent::PaletteChange && figures_) rebuildFigures();
    // The pointer tests allow for a palette change that arrives before these parts exist.
    if (event->type() == QEvent::PaletteChange && archiveForecast_) refreshArchiveForecast();
    QWidget::changeEvent(event);
}

} // namespace shrinkwell
