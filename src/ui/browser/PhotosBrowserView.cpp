/*
 * Puts together the Photos or Videos screen: a toolbar above a LibraryStateView that is given the
 * list page. Signals from the model, the list, the view settings and the viewer lead to four
 * refresh methods, for the titles, the toolbar, the list page and the colour profile line. Each
 * reads the current state afresh, so repeated calls do no harm. Titles and toolbar end in
 * placeViewControls(), because their changes alter the room the controls need. Widgets that belong
 * to the other kind of screen stay null, and the refresh methods use that to return early.
 */
#include "ui/browser/PhotosBrowserView.h"

#include "appmodel/browser/BrowserViewSettings.h"
#include "ui/base/WindowState.h"
#include "appmodel/AppModel.h"
#include "lists/MediaListModel.h"
#include "ui/browser/BrowserStatusBar.h"
#include "ui/browser/BrowserSummaryBar.h"
#include "ui/browser/BrowserFilters.h"
#include "ui/browser/GroupingPicker.h"
#include "ui/browser/ListSearchField.h"
#include "ui/browser/MediaListView.h"
#include "ui/browser/PhotoScopeBar.h"
#include "ui/browser/TileZoomButtons.h"
#include "ui/collection/ScrollBenchmark.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Typography.h"
#include "ui/main/ContentUnavailableView.h"
#include "ui/main/ImportPhotosDialog.h"
#include "ui/main/LibraryStateView.h"
#include "ui/main/ToolchainBanner.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// A kind other than video becomes photo. The initialisers depend on the members' declaration
// order: section_ has to be set before list_, which is looked up with it. The window must have a
// list for that section, as the pointer is dereferenced at once. The model may be null; then its
// signals are not watched and the remaining code falls back to a screen without a library.
PhotosBrowserView::PhotosBrowserView(const UiContext& context, WindowState& window, MediaKind kind, QWidget* parent)
    : QWidget(parent), context_(context), window_(window), kind_(kind == MediaKind::video ? kind : MediaKind::photo),
      section_(kind == MediaKind::video ? SidebarSection::videos : SidebarSection::photos),
      list_(*window.listOf(section_)),
      settings_(BrowserViewSettings::of(context.model ? &context.model->settings().store() : nullptr)),
      layoutKey_(kind == MediaKind::video ? BrowserViewSettings::videosLayoutKey : BrowserViewSettings::photosLayoutKey) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The toolbar comes first because refreshTitles() and refreshToolbar() use its labels and
    // controls without a null check.
    column->addWidget(buildToolbar());
    states_ = new LibraryStateView(context_, buildListPage(), this);
    // Connected after the view is built, so a state change during its construction does not arrive
    // here; the refresh() at the end of this constructor picks up the state instead.
    connect(states_, &LibraryStateView::stateChanged, this, &PhotosBrowserView::refresh);
    column->addWidget(states_, 1);

    if (AppModel* model = context_.model) {
        watches_.push_back(model->scan().stateChanged.connect([this] { refresh(); }));
        // The album, the video type and the three settings keys below are what filters() reads, so
        // a change to one of them can change the title, the subtitle or the place.
        watches_.push_back(model->albums().selectedAlbumChanged.connect([this] { refreshTitles(); }));
        watches_.push_back(model->videoList().videoTypeChanged.connect([this] { refreshTitles(); }));
        watches_.push_back(model->prober().stateChanged.connect([this] { refreshProfiling(); }));
        watches_.push_back(model->videoList().videoItemsChanged.connect([this] { refreshProfiling(); }));
        watches_.push_back(model->settings().changed.connect([this](std::string_view key) {
            if (key == "photoShow" || key == "photoYear" || key == "resolutionFilter") refreshTitles();
        }));
    }
    // Rows count in the subtitle and bear on which panel the page shows, so both are brought up to
    // date.
    watches_.push_back(list_.rowsChanged.connect([this](const MediaListChange&) {
        refreshTitles();
        refreshListPage();
    }));
    // The sort order is part of what decides the grouping shown in the picker, hence the toolbar
    // refresh.
    watches_.push_back(list_.stateChanged.connect([this] {
        refreshToolbar();
        refreshListPage();
    }));
    watches_.push_back(list_.becameCurrent.connect([this] { refreshListPage(); }));
    if (AppModel* model = context_.model) {
        // The number of listed photos and the year totals together give the library's photo count,
        // which tells an empty library from an empty list.
        watches_.push_back(model->photoList().filteredPhotoItemsChanged.connect([this] { refreshListPage(); }));
        watches_.push_back(model->photoYearTotalsChanged.connect([this] { refreshListPage(); }));
    }
    // Photos and Videos store their layouts under separate keys; a change to the other screen's
    // layout is ignored.
    watches_.push_back(settings_.layoutChanged.connect([this](const std::string& key) {
        if (key == layoutKey_) refreshToolbar();
    }));
    watches_.push_back(settings_.groupingChanged.connect([this](BrowserGrouping) { refreshToolbar(); }));
    connect(&window_.viewer(), &ViewerModel::openChanged, this, &PhotosBrowserView::refreshToolbar);
    refresh();
}

PhotosBrowserView::~PhotosBrowserView() = default;

// Builds the row in the order titles, stretch, grouping, stretch, zoom, filters, Select, search.
// placeViewControls() puts the grouping picker and the zoom buttons back by index, so a control
// added before them or between them means adjusting the indexes there.
QWidget* PhotosBrowserView::buildToolbar() {
    auto* bar = toolbar_ = new QWidget(this);
    auto* lines = new QVBoxLayout(bar);
    lines->setContentsMargins(14, 8, 10, 8);
    lines->setSpacing(6);
    auto* row = row_ = new QHBoxLayout;
    row->setSpacing(8);
    lines->addLayout(row);
    secondRow_ = new QHBoxLayout;
    secondRow_->setSpacing(8);
    // These two stretches stay for good. The grouping picker goes between them when it wraps,
    // which keeps it away from the edges, with the zoom buttons at the end.
    secondRow_->addStretch(1);
    secondRow_->addStretch(1);
    lines->addLayout(secondRow_);
    auto* titles = titles_ = new QVBoxLayout;
    titles->setSpacing(0);
    title_ = new QLabel(bar);
    title_->setFont(Typography::font(TextStyle::headline, QFont::Bold));
    subtitle_ = secondaryLabel(QString(), bar);
    subtitle_->setFont(Figures::font(Typography::font(TextStyle::subheadline)));
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    row->addLayout(titles);
    row->addStretch(1);

    grouping_ = new GroupingPicker(!isVideo(), bar);
    connect(grouping_, &GroupingPicker::picked, this, &PhotosBrowserView::pickGrouping);
    row->addWidget(grouping_);
    row->addStretch(1);

    zoom_ = new TileZoomButtons(settings_, bar);
    row->addWidget(zoom_);
    filters_ = new BrowserFilters(context_, window_, section_, bar);
    row->addWidget(filters_);
    select_ = new QToolButton(bar);
    select_->setText(tr("Select"));
    select_->setPopupMode(QToolButton::InstantPopup);
    select_->setToolTip(isVideo() ? tr("Select videos in this list") : tr("Select photos in this list"));
    auto* menu = new QMenu(select_);
    QAction* safe = menu->addAction(isVideo() ? tr("Select Safe Videos") : tr("Select Compressible Photos"), this,
                                    &PhotosBrowserView::selectQueueable);
    safe->setToolTip(isVideo() ? tr("Select every video in this list that loses nothing when compressed")
                               : tr("Select every photo in this list that can be compressed"));
    menu->addAction(tr("Select All"), this, &PhotosBrowserView::selectAll);
    menu->addAction(tr("Select None"), this, &PhotosBrowserView::selectNone);
    menu->setToolTipsVisible(true);
    select_->setMenu(menu);
    row->addWidget(select_);
    search_ = new ListSearchField(list_, bar);
    row->addWidget(search_);
    return bar;
}

// Builds the parts in their order from top to bottom. The photo page stacks three full-page panels
// above the list, and refreshListPage() shows one of them or the list. The video page has the
// tools banner and the profiling line instead. notScanned_ and profilingText_ later tell the two
// pages apart.
QWidget* PhotosBrowserView::buildListPage() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (isVideo()) {
        // It shows itself while the tools are missing; the photo list needs no tools to be shown.
        banner_ = new ToolchainBanner(context_, page);
        column->addWidget(banner_);
    } else {
        auto* notScanned = new ContentUnavailableView(
            QStringLiteral("photo.stack"), tr("Photos Not Scanned Yet"),
            tr("This list was saved by an earlier version, which looked only for videos. Rescan the library to find "
               "photos worth compressing."),
            page);
        auto* rescan = makeProminentButton(tr("Rescan Library"), notScanned);
        connect(rescan, &QPushButton::clicked, this, [this] {
            if (context_.model) context_.model->scan().startAudit(ScanMode::shown);
        });
        notScanned->addAction(rescan);
        notScanned_ = notScanned;
        column->addWidget(notScanned_, 1);
        loading_ = makeWaitingPanel(tr("Loading…"), page);
        column->addWidget(loading_, 1);
        auto* noPhotos = new ContentUnavailableView(
            QStringLiteral("photo.on.rectangle.angled"), tr("No Photos in This Library"),
            tr("Import photos and videos from a folder. They are copied into the library; the files you choose are not "
               "changed."),
            page);
        noPhotos_ = noPhotos;
        import_ = makeProminentButton(tr("Import Photos…"), noPhotos);
        noPhotos->addAction(import_);
        // The same command as File > Import Photos….
        connect(import_, &QPushButton::clicked, this, [this] { ImportPhotosDialog::chooseAndImport(context_, this); });
        column->addWidget(noPhotos_, 1);
        // PhotoScopeBar stores its context by reference, so it gets this screen's own copy,
        // context_, and not the constructor's argument.
        scope_ = new PhotoScopeBar(context_, window_, section_, page);
        column->addWidget(scope_);
    }

    summary_ = new BrowserSummaryBar(context_, window_, section_, list_, layoutKey_, page);
    column->addWidget(summary_);
    listView_ = new MediaListView(context_, window_, list_,
                                  {.section = section_, .kind = kind_, .layoutKey = layoutKey_, .onRemove = {}}, page);
    column->addWidget(listView_, 1);
    status_ = new BrowserStatusBar(context_, window_, section_, list_, page);
    column->addWidget(status_);

    if (isVideo()) {
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new Spinner(line));
        profilingText_ = new QLabel(line);
        profilingText_->setFont(Figures::font(Typography::font(TextStyle::callout)));
        row->addWidget(profilingText_);
        auto* stop = new LinkButton(tr("Stop"), line);
        // Refreshes at once after cancelling, without waiting for the prober to signal, so the
        // line goes as soon as isRunning() turns false.
        connect(stop, &QToolButton::clicked, this, [this] {
            if (context_.model) context_.model->prober().cancel();
            refreshProfiling();
        });
        row->addWidget(stop);
        row->addStretch(1);
        summary_->setActivity(line);
    }
    return page;
}

// Gathers what the title, the subtitle and the place key are worked out from, so the three agree
// with each other. Without a model just the kind is set; without a selected album the album fields
// keep their defaults.
BrowserFacts::Filters PhotosBrowserView::filters() const {
    BrowserFacts::Filters filters{.kind = kind_};
    if (AppModel* model = context_.model) {
        if (const auto& album = model->albums().selectedAlbum()) {
            filters.albumID = album->id;
            filters.albumTitle = album->title;
        }
        const AppSettings& settings = model->settings();
        filters.photoShow = settings.photoShow();
        filters.photoYear = settings.photoYear();
        filters.resolution = settings.resolutionFilter();
        filters.videoType = model->videoList().videoType();
    }
    return filters;
}

QString PhotosBrowserView::title() const { return QString::fromStdString(BrowserFacts::title(filters())); }

QString PhotosBrowserView::subtitle() const {
    const bool hasLibrary = context_.model && context_.model->scan().hasLibrary();
    return QString::fromStdString(BrowserFacts::subtitle(filters(), list_.rows().size(), hasLibrary));
}

std::string PhotosBrowserView::place() const { return BrowserFacts::placeKey(filters()); }

// Collects the items of the list's rows and lets the photo list's safeIDs() pick among them, for
// videos as well as photos. The result replaces the previous selection. Without a model the
// selection is left as it was.
void PhotosBrowserView::selectQueueable() {
    if (!context_.model) return;
    std::vector<MediaItem> items;
    for (const MediaRowPtr& row : list_.values().rows()) items.push_back(row->item);
    window_.setSelection(section_, context_.model->photoList().safeIDs(items));
}

void PhotosBrowserView::selectAll() {
    WindowState::Selection all;
    for (const MediaRowPtr& row : list_.rows()) all.insert(row->id);
    window_.setSelection(section_, std::move(all));
}

void PhotosBrowserView::selectNone() { window_.setSelection(section_, {}); }

// A grouped choice while the list is sorted by another key switches it to date with false as
// direction, newest first. A list already sorted by date keeps its direction, because just the key
// is compared. The toolbar is refreshed last so that shownGrouping() sees both the new grouping
// and the new sort.
void PhotosBrowserView::pickGrouping(BrowserGrouping grouping) {
    settings_.setGrouping(grouping);
    // Year and month sections mean something only in date order.
    if (grouping != BrowserGrouping::all && list_.sort().key != MediaSortKey::date)
        list_.setSort({MediaSortKey::date, false});
    refreshToolbar();
}

void PhotosBrowserView::refresh() {
    refreshTitles();
    refreshToolbar();
    refreshListPage();
    refreshProfiling();
}

void PhotosBrowserView::refreshTitles() {
    const QString title = this->title();
    const QString subtitle = this->subtitle();
    // Compared before the labels are overwritten; afterwards the old texts would be gone and
    // titleChanged would never be sent.
    const bool changed = title != title_->text() || subtitle != subtitle_->text();
    title_->setText(title);
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
    // Passed on before the early return, so a change of filters that happens to leave both texts
    // alike still reaches the list view.
    if (listView_) listView_->setPlace(place());
    if (!changed) return;
    placeViewControls(); // a longer title may leave no room beside it
    Q_EMIT titleChanged();
}

// Without a library the view controls, filters and Select menu are hidden, while the search field
// follows the state view. An open viewer disables the four, and the list layout also disables
// grouping and zoom. The last step places the controls again, since hiding or showing one changes
// the width needed.
void PhotosBrowserView::refreshToolbar() {
    const bool hasLibrary = context_.model && context_.model->scan().hasLibrary();
    const bool viewerOpen = window_.viewer().isOpen();
    const bool isList = settings_.layout(layoutKey_) == BrowserLayout::list;
    grouping_->setVisible(hasLibrary);
    grouping_->setGrouping(BrowserFacts::shownGrouping(settings_.grouping(), list_.sort()));
    grouping_->setEnabled(!isList && !viewerOpen);
    zoom_->setVisible(hasLibrary);
    zoom_->setEnabled(!isList && !viewerOpen);
    select_->setVisible(hasLibrary);
    select_->setEnabled(!viewerOpen);
    filters_->setVisible(hasLibrary);
    filters_->setEnabled(!viewerOpen);
    search_->setVisible(states_->showsList());
    placeViewControls();
}

// The layout itself is the record of where the controls are: indexOf() gives -1 when the picker is
// not in the second row. The picker and the zoom buttons have to move together for this to hold
// for both.
bool PhotosBrowserView::viewControlsWrapped() const { return secondRow_->indexOf(grouping_) >= 0; }

// Decides between one line and two from minimum widths, which do not depend on where the controls
// are now, so the choice cannot flip back and forth at one width. With margins of 24, titles of
// 150 and 300 for filters, Select and search, the first line takes 474. View controls of 200 then
// wrap below 674, and the toolbar's minimum is the larger of 474 and 224.
void PhotosBrowserView::placeViewControls() {
    // Each line at its narrowest: the titles whole, every shown control at its smallest.
    const auto widthOf = [this](std::initializer_list<QWidget*> controls) {
        int width = 0;
        // isHidden() asks whether the control itself was hidden. isVisible() would also be false
        // while the window is not yet on screen, and the widths would come out as zero.
        for (QWidget* control : controls)
            if (!control->isHidden())
                width += row_->spacing() + std::max(control->minimumSizeHint().width(), control->minimumWidth());
        return width;
    };
    const QMargins margins = toolbar_->layout()->contentsMargins();
    const int firstLine = margins.left() + margins.right() + titles_->minimumSize().width() + widthOf({filters_, select_, search_});
    const int viewControls = widthOf({grouping_, zoom_});
    // The window need give the screen no more than two lines take; below what one line takes, the
    // grouping picker and the zoom buttons move to a line of their own.
    toolbar_->setMinimumWidth(std::max(firstLine, margins.left() + margins.right() + viewControls));
    const bool wrap = width() < firstLine + viewControls;
    // Without a change there is nothing to move; going on would take the controls out of the wrong
    // row.
    if (wrap == viewControlsWrapped()) return;
    (wrap ? row_ : secondRow_)->removeWidget(grouping_);
    (wrap ? row_ : secondRow_)->removeWidget(zoom_);
    if (wrap) {
        secondRow_->insertWidget(1, grouping_); // between the stretches
        secondRow_->addWidget(zoom_);
    } else {
        // With both controls gone the row starts with titles, stretch, stretch. Inserting the
        // picker at 2 pushes the second stretch to 3, so 4 puts the zoom buttons right after it
        // and before the filters.
        row_->insertWidget(2, grouping_); // between the stretches after the titles
        row_->insertWidget(4, zoom_);
    }
}

void PhotosBrowserView::resizeEvent(QResizeEvent* event) {
    // Qt has already set the new size when this event arrives, so width() is current and the
    // controls are in their rows before the base class handles the event.
    placeViewControls();
    QWidget::resizeEvent(event);
}

// Applies to the photo page; on the video page notScanned_ is null and this returns. PhotoListPage
// picks a single state from the four facts, and each panel is compared with it, so no two panels
// show at once. Summary bar, list and status bar appear and vanish together.
void PhotosBrowserView::refreshListPage() {
    if (!context_.model || !notScanned_) return;
    const AppModel& model = *context_.model;
    const std::size_t listed = model.photoList().photoIndex().photos.size();
    const auto shown = page_.update({.hasLibrary = model.scan().hasLibrary(),
                                     .photosScanned = model.scan().photosScanned(),
                                     .listCurrent = list_.isCurrent(),
                                     .libraryPhotos = PhotoListPage::libraryPhotos(listed, model.photoYearTotals())});
    using Shown = PhotoListPage::Shown;
    notScanned_->setVisible(shown == Shown::notScanned);
    loading_->setVisible(shown == Shown::loading);
    noPhotos_->setVisible(shown == Shown::noPhotos);
    for (QWidget* part : {static_cast<QWidget*>(summary_), static_cast<QWidget*>(listView_), static_cast<QWidget*>(status_)})
        part->setVisible(shown == Shown::list);
    if (shown == Shown::notScanned) scope_->hide(); // it shows itself again with a RAW filter
}

// Shows the line while the prober runs and hides it otherwise. The first figure comes from the
// video list and the total from the prober, which is why signals of both lead here.
void PhotosBrowserView::refreshProfiling() {
    if (!profilingText_ || !summary_->activity()) return;
    const bool running = context_.model && context_.model->prober().isRunning();
    summary_->activity()->setVisible(running);
    if (running)
        profilingText_->setText(tr("Reading colour profiles · %1 of %2")
                                    .arg(context_.model->videoList().profilingShown())
                                    .arg(context_.model->prober().total()));
}

void PhotosBrowserView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The state view opens the saved scan as it is shown; the benchmark waits for the list itself.
    QPointer<PhotosBrowserView> self(this);
    // A zero timer fires once control is back in the event loop, after the work of this show
    // event. Each show sets one, but the static flag in runBenchmarkIfRequested() lets a single
    // run start.
    QTimer::singleShot(0, this, [self] {
        if (self) self->runBenchmarkIfRequested();
    });
}

// The flag is shared by every instance in the process, so the first screen shown with a usable
// scrollBench argument takes the run. A missing or empty argument returns before the flag is set.
void PhotosBrowserView::runBenchmarkIfRequested() {
    static bool started = false;
    if (started || !context_.launchArguments) return;
    const auto output = context_.launchArguments->string("scrollBench");
    if (!output || output->empty()) return;
    started = true;
    ScrollBenchmark::Options options{.output = QString::fromStdString(*output)};
    if (const auto size = context_.launchArguments->string("benchWindow"))
        options.window = ScrollBenchmark::parseWindow(QString::fromStdString(*size));
    QPointer<PhotosBrowserView> self(this);
    // Deferred once more, with the options copied into the lambda because the local is gone by
    // then. A status of 0 leaves the program running here; another value ends the event loop with
    // that exit code.
    QTimer::singleShot(0, this, [self, options] {
        if (!self) return;
        // A run without a report ends the program with a failure status, so scripts notice.
        if (const int status = ScrollBenchmark::runForLaunch(self->list_, self->listView_->collection(), options))
            QCoreApplication::exit(status);
    });
}

} // namespace shrinkwell
