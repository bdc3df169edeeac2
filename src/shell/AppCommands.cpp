/*
 * Builds the five menus and keeps their titles and enabled states in step with the jobs, the scan
 * and the updater. The constructor subscribes first; install() then creates the items and calls
 * refresh(), which does nothing before the Queue menu exists. Chosen items act through the
 * context's bus and models, the delegate or the active window, and several rely on refresh()
 * having disabled them while their model is absent. The viewer and window items are recomputed as
 * the View menu opens too. An application-wide event filter handles the quit key while a modal
 * dialog is open.
 */
#include "shell/AppCommands.h"

#include "ui/base/AppSignals.h"
#include "ui/base/ViewerModel.h"
#include "ui/base/WindowRegistry.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindow.h"
#include "appmodel/AppModel.h"
#include "appmodel/AppUpdater.h"
#include "appmodel/jobs/JobsModel.h"
#include "ui/main/EmptyRecentlyDeleted.h"
#include "ui/main/ImportPhotosDialog.h"
#include "ui/preview/PreviewZoomMenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace shrinkwell {

namespace {

// The position sets both the submenu order and the key: index 0 gets Ctrl+Alt+1. buildView loops
// over exactly three entries, so a further filter needs that bound raised as well.
constexpr PhotoShowFilter rawFilters[] = {PhotoShowFilter::raw, PhotoShowFilter::rawPairs,
                                          PhotoShowFilter::rawSingles};

QString rawTitle(PhotoShowFilter filter) {
    if (filter == PhotoShowFilter::raw) return QObject::tr("All RAW Photos");
    return QString::fromStdString(title(filter));
}

// Holds for 0 to 9 only, where Qt's key codes are consecutive; 10 would give the colon key.
QKeySequence digitKey(Qt::KeyboardModifiers modifiers, int number) {
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(Qt::Key_0 + number)));
}

} // namespace

// The jobs, the model and the updater may each be null: a missing one is not observed, and
// refresh() tests for it again.
AppCommands::AppCommands(const UiContext& context, AppDelegate& delegate, QObject* parent)
    : QObject(parent), context_(context), delegate_(delegate), libraryChooser_(context) {
    if (context_.jobs) {
        observers_.push_back(context_.jobs->stateChanged.connect([this] { refresh(); }));
        // Progress ticks change no count the items read.
        observers_.push_back(context_.jobs->jobsChanged.connect([this](const JobListChange& change) {
            if (JobsModel::altersFigures(change)) refresh();
        }));
    }
    if (context_.model) observers_.push_back(context_.model->scan().stateChanged.connect([this] { refresh(); }));
    if (context_.updater)
        observers_.push_back(context_.updater->canCheckForUpdatesChanged.connect([this] { refresh(); }));
}

// The closing refresh() touches items of the File, View, Queue and Help menus, while its guard
// looks at startOrPause alone. It must therefore not run between buildQueue and buildHelp, when
// checkForUpdates is still null.
void AppCommands::install(QMenuBar& bar) {
    buildFile(bar);
    buildEdit(bar);
    buildView(bar);
    buildQueue(bar);
    buildHelp(bar);
    refresh();
}

void AppCommands::buildFile(QMenuBar& bar) {
    QMenu* menu = bar.addMenu(tr("&File"));
    addFiles = menu->addAction(tr("Add Files…"), QKeySequence(Qt::CTRL | Qt::Key_O), this, [this] {
        context_.bus->request(SidebarSection::localFiles, SectionRequest::addFiles);
    });
    menu->addSeparator();
    openLibrary = menu->addAction(tr("Open Library…"), this,
                                  [this] { libraryChooser_.open(QApplication::activeWindow()); });
    newLibrary = menu->addAction(tr("New Library…"), this,
                                 [this] { libraryChooser_.create(QApplication::activeWindow()); });
    menu->addSeparator();
    // Uses the model unchecked: refresh() disables the item without one, and a disabled action
    // ignores its shortcut too.
    rescanLibrary = menu->addAction(tr("Rescan Library"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), this,
                                    [this] { context_.model->scan().startAudit(ScanMode::shown); });
    importPhotos = menu->addAction(tr("Import Photos…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), this,
                                   [this] { ImportPhotosDialog::chooseAndImport(context_, QApplication::activeWindow()); });
    emptyRecentlyDeleted = menu->addAction(tr("Empty Recently Deleted…"), this, [this] {
        // The confirmation takes its window by reference, so with no active window the item does
        // nothing.
        if (QWidget* window = QApplication::activeWindow())
            EmptyRecentlyDeleted::confirmAndEmpty(*window, context_.model->recentlyDeleted());
    });
    menu->addSeparator();
    quit = menu->addAction(tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] { delegate_.quit(); });
    quit->setMenuRole(QAction::QuitRole);
    // Ctrl+Q quits from every window of the program (Compare, Preview, Preferences), not only from
    // the one that holds the menu bar.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    // A second press answers the quit question; a held key is still the first press.
    quit->setAutoRepeat(false);
    // Qt holds every shortcut back while a modal dialog is open; the quit key still quits then.
    qApp->installEventFilter(this);
}

// Installed on the application, so it sees the events of every object in the GUI thread and must
// pass on whatever it does not handle. A key press is delivered to the window object before a
// widget; only the widget's delivery is taken here.
bool AppCommands::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && quit && QApplication::activeModalWidget() && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (QKeySequence(key->keyCombination()) == quit->shortcut()) {
            // trigger() ignores the action's auto-repeat setting, so repeats are sorted out here,
            // yet still swallowed to keep them from the dialog. If the open dialog is the quit
            // question, AppDelegate::quit() takes this press as the answer.
            if (!key->isAutoRepeat()) quit->trigger();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppCommands::buildEdit(QMenuBar& bar) {
    QMenu* menu = bar.addMenu(tr("&Edit"));
    preferences = menu->addAction(tr("Preferences…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), this, [this] {
        if (context_.windows) context_.windows->settings.open();
    });
}

void AppCommands::buildView(QMenuBar& bar) {
    QMenu* menu = bar.addMenu(tr("&View"));
    // The list and the window take Space and Esc themselves (as shortcuts they would be stolen from
    // focused buttons and fields), so the keys show after a tab without becoming shortcuts.
    openInViewer = menu->addAction(QString(), this, [this] {
        // activeViewer is empty until someone assigns it, and calling an empty std::function
        // throws, hence the test before the call.
        if (ViewerModel* viewer = activeViewer ? activeViewer() : nullptr) viewer->openSelection();
    });
    // Created without a title because the text names the section to return to;
    // refreshViewerItems() writes it.
    backToSection = menu->addAction(QString(), this, [this] {
        if (ViewerModel* viewer = activeViewer ? activeViewer() : nullptr) viewer->back();
    });
    menu->addSeparator();
    PreviewZoomMenu::add(*menu);
    // The constructor observes neither the active window nor its viewer, so these items may be out
    // of date until the menu is about to open.
    connect(menu, &QMenu::aboutToShow, this, &AppCommands::refreshViewerItems);
    connect(menu, &QMenu::aboutToShow, this, &AppCommands::refreshWindowItems);
    int number = 0;
    // The n-th section in allCases order gets Ctrl+n, so a new order moves the keys, and a tenth
    // section would fall outside digitKey's range.
    for (SidebarSection section : allCases<SidebarSection>()) {
        ++number;
        sections.push_back(menu->addAction(QString::fromStdString(title(section)), digitKey(Qt::ControlModifier, number), this,
                                           [this, section] { context_.bus->showSection(section); }));
    }
    rawPhotos = menu->addMenu(tr("RAW Photos"));
    for (int i = 0; i < 3; ++i)
        rawPhotos->addAction(rawTitle(rawFilters[i]), digitKey(Qt::ControlModifier | Qt::AltModifier, i + 1), this,
                             [this, i] { showRawPhotos(i); });
    menu->addSeparator();
    // F9 shows and hides the sidebar in the desktop's file managers and editors.
    toggleSidebar = menu->addAction(tr("Hide Sidebar"), QKeySequence(Qt::Key_F9), this, [this] {
        // Decides by the window's present state, not by the item's title, which may be stale when
        // F9 is pressed with the menu closed.
        if (MainWindow* window = activeWindow ? activeWindow() : nullptr) window->setSidebarShown(!window->isSidebarShown());
        refreshWindowItems();
    });
    toggleInspector = menu->addAction(tr("Hide Inspector"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), this, [this] {
        if (MainWindow* window = activeWindow ? activeWindow() : nullptr)
            window->setInspectorShown(!window->isInspectorColumnShown());
        refreshWindowItems();
    });
}

void AppCommands::buildQueue(QMenuBar& bar) {
    QMenu* menu = bar.addMenu(tr("&Queue"));
    startOrPause = menu->addAction(tr("Start Queue"), QKeySequence(Qt::CTRL | Qt::Key_R), this,
                                   [this] { toggleQueue(); });
    // Here and in toggleQueue() the jobs model is used unchecked; refresh() keeps both items
    // disabled while there is none.
    cancelCurrentJob = menu->addAction(tr("Cancel Current Job"), QKeySequence(Qt::CTRL | Qt::Key_Period), this,
                                       [this] { context_.jobs->cancelCurrent(); });
    menu->addSeparator();
    clearCompleted = menu->addAction(tr("Clear Completed…"), this, [this] {
        context_.bus->request(SidebarSection::completed, SectionRequest::confirmClearCompleted);
    });
}

void AppCommands::buildHelp(QMenuBar& bar) {
    QMenu* menu = bar.addMenu(tr("&Help"));
    // No update feed and no privacy-policy address are configured: both items stay hidden, and so
    // does the menu while it has nothing else to offer.
    checkForUpdates = menu->addAction(tr("Check for Updates…"));
    checkForUpdates->setVisible(false);
    privacyPolicy = menu->addAction(tr("Privacy Policy"));
    privacyPolicy->setVisible(false);
    // A menu's title in the bar belongs to its menuAction, so hiding the two items alone would
    // leave an empty Help menu. An item added here stays out of sight until this changes.
    menu->menuAction()->setVisible(false);
}

// Computes everything afresh from the models and keeps no state of its own, so extra calls do no
// harm.
void AppCommands::refresh() {
    // The observed objects may publish before install() has run, when the item pointers are still
    // null.
    if (!startOrPause) return;
    JobsModel* jobs = context_.jobs;
    const bool active = jobs && jobs->isActive();
    startOrPause->setText(active ? tr("Pause Queue") : tr("Start Queue"));
    // An active queue can be paused even with nothing pending; an idle one can start only with at
    // least one pending job.
    startOrPause->setEnabled(active || (jobs && jobs->pendingCount() > 0));
    cancelCurrentJob->setEnabled(jobs && jobs->hasCurrentJob());
    clearCompleted->setEnabled(jobs && jobs->count(JobStatus::completed) > 0);
    rescanLibrary->setEnabled(context_.model && !context_.model->scan().isScanning());
    // showRawPhotos() uses the model unchecked, so the submenu must stay disabled without one.
    rawPhotos->setEnabled(context_.model && context_.model->scan().hasLibrary());
    checkForUpdates->setEnabled(context_.updater && context_.updater->canCheckForUpdates());
    refreshViewerItems();
    refreshWindowItems();
}

void AppCommands::refreshViewerItems() {
    const ViewerModel* viewer = activeViewer ? activeViewer() : nullptr;
    const auto key = [](Qt::Key k) { return QLatin1Char('\t') + QKeySequence(k).toString(QKeySequence::NativeText); };
    openInViewer->setText(tr("Open in Viewer") + key(Qt::Key_Space));
    // This item needs a closed viewer and the next an open one, so the two are never enabled
    // together.
    openInViewer->setEnabled(viewer && !viewer->isOpen() && viewer->canOpen());
    // A viewer whose section title is "Photos" gives "Back to Photos"; without a viewer the text
    // is "Back to Grid".
    backToSection->setText(tr("Back to %1").arg(viewer ? viewer->sectionTitle() : tr("Grid")) + key(Qt::Key_Escape));
    backToSection->setEnabled(viewer && viewer->isOpen());
}

void AppCommands::refreshWindowItems() {
    const MainWindow* window = activeWindow ? activeWindow() : nullptr;
    // Without a window both titles read "Hide", the same wording the items are created with.
    toggleSidebar->setText(!window || window->isSidebarShown() ? tr("Hide Sidebar") : tr("Show Sidebar"));
    toggleInspector->setText(!window || window->isInspectorColumnShown() ? tr("Hide Inspector") : tr("Show Inspector"));
    // The overview and the statistics have no inspector column. Without a window in view the items
    // stay enabled, so that their keys work once one is.
    toggleInspector->setEnabled(!window || window->hasInspectorColumn());
}

void AppCommands::toggleQueue() {
    // Read again when chosen: the title may be a moment old.
    context_.jobs->toggleRun();
}

// filterIndex is a position in rawFilters, 0 to 2. Album, media kind and filter are all set before
// the list is refreshed, since an earlier refresh would work from the previous choice; the section
// is shown last.
void AppCommands::showRawPhotos(int filterIndex) {
    AppModel& model = *context_.model;
    model.albums().selectAlbum(std::nullopt);
    model.setLibraryKind(MediaKind::photo);
    model.settings().setPhotoShow(rawFilters[filterIndex]);
    model.photoList().refreshPhotoItems();
    model.photoList().schedulePhotoDerived();
    context_.bus->showSection(SidebarSection::photos);
}

} // namespace shrinkwell
