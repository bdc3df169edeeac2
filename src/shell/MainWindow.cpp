/*
 * Builds the main window from a sidebar, a detail area and an inspector column, and keeps them in
 * step with the model. A section picked in the sidebar, requested over the bus or implied by
 * choosing an album goes through setSection(), which closes the viewer, switches screens and
 * refreshes the toolbar and title. Screens and inspector pages are built on first use and then
 * kept. WindowState holds the selection, the viewer and the inspector choice, and its signals
 * drive the refresh methods. The model's signals close the viewer when the list behind it changes
 * and raise the dialog for a pending photo run. The window binds its state to the model on its
 * first show, not at construction.
 */
#include "shell/MainWindow.h"
#include "shell/WindowSettings.h"

#include "ui/base/AppSignals.h"
#include "ui/base/KeyedWindows.h"
#include "appmodel/AppModel.h"
#include "platform/defaults/UserDefaults.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/FramePacer.h"
#include "ui/main/Sidebar.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace shrinkwell {

namespace {

constexpr const char* sectionKey = "section";
constexpr const char* inspectorKey = "inspector";

bool hasInspector(SidebarSection section) {
    return section != SidebarSection::overview && section != SidebarSection::statistics;
}

// The window's own settings file: one group per window, "main" for the one main window.
std::unique_ptr<WindowSettings> windowSettings(AppModel* model) {
    // Without a model there is no settings file: the constructor keeps its defaults and store()
    // does nothing.
    if (!model) return nullptr;
    auto file = QString::fromStdString((model->storageDirectory() / "windows.ini").string());
    return std::make_unique<WindowSettings>(std::move(file), QStringLiteral("main"));
}

// At least 280 wide, and wider when an inspector's content needs it (a larger font): the splitter
// then takes the room from the screen beside it instead of cutting the inspector.
class InspectorColumn : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;
    // With pages that need 240 the column asks for 280; with pages that need 330 it asks for 330.
    QSize minimumSizeHint() const override {
        const QSize pages = QStackedWidget::minimumSizeHint();
        return {std::max(pages.width(), 280), pages.height()};
    }
};

} // namespace

MainWindow::MainWindow(const UiContext& context, ScreenFactory screens, std::optional<SidebarSection> launchSection,
                       QWidget* parent)
    : MainWindow(context, std::move(screens), ScreenFactory(), launchSection, parent) {}

MainWindow::MainWindow(const UiContext& context, ScreenFactory screens, ScreenFactory inspectors,
                       std::optional<SidebarSection> launchSection, QWidget* parent)
    : QMainWindow(parent), context_(context), factory_(std::move(screens)), inspectors_(std::move(inspectors)) {
    setWindowTitle(QStringLiteral("Pressbloom"));
    FramePacer::install(this);
    state_ = new WindowState(*context_.mainQueue, context_.model ? &context_.model->settings().store() : nullptr, this);
    stored_ = windowSettings(context_.model);
    resize(defaultSize);
    // A small screen, or large text that scales the screen down, gets a window it can hold.
    placeWithinScreen(*this);

    // The saved inspector choice is restored before inspectorShownChanged is connected further
    // down, so reading it does not write it back or refresh a toolbar that does not exist yet.
    std::optional<SidebarSection> kept;
    if (stored_) {
        kept = enumFromRaw<SidebarSection>(stored_->value(sectionKey).toString().toStdString());
        state_->setInspectorShown(stored_->value(inspectorKey, true).toBool());
    }
    // A launch argument beats the saved section, and the overview stands in when there is neither.
    // The result is not stored here, so opening once with an argument leaves the saved section as
    // it was.
    section_ = launchSection.value_or(kept.value_or(SidebarSection::overview));

    auto* splitter = new QSplitter(this);
    sidebar_ = new Sidebar(context_, splitter);
    // The sidebar keeps its own least width: its names beside its badges, in units of the present font.
    const int letter = QFontInfo(sidebar_->font()).pixelSize();
    // A 13 pixel font gives 15 * 13 = 195 and a 20 pixel one 300, unless the sidebar's own minimum
    // is larger.
    const int sidebarWidth = std::max(15 * letter, sidebar_->minimumWidth());
    splitter->addWidget(sidebar_);
    buildDetailArea(splitter);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({sidebarWidth, defaultSize.width() - sidebarWidth - inspectorWidth, inspectorWidth});
    // A pane dragged down to nothing would not count as hidden, and the toolbar would go on
    // offering to hide it. Hiding therefore goes through the toolbar actions.
    splitter->setChildrenCollapsible(false);
    splitter->setMinimumSize(minimumContentSize); // the menu bar comes on top
    setCentralWidget(splitter);
    buildToolbar();

    connect(sidebar_, &Sidebar::sectionPicked, this, &MainWindow::setSection);
    if (context_.bus)
        connect(context_.bus, &AppSignals::sectionRequested, this, [this](SidebarSection section) {
            setSection(section);
            // A section chosen from outside starts without an album filter.
            if ((section == SidebarSection::photos || section == SidebarSection::videos) && context_.model)
                context_.model->albums().selectAlbum(std::nullopt);
        });
    ViewerModel& viewer = state_->viewer();
    connect(&viewer, &ViewerModel::openChanged, this, &MainWindow::viewerOpened);
    connect(&viewer, &ViewerModel::sectionFactsChanged, this, &MainWindow::refreshToolbar);
    // Changes for a section that is not in front are skipped, because setSection() calls
    // refreshChrome() when that section's turn comes.
    connect(state_, &WindowState::chromeChanged, this, [this](SidebarSection section) {
        if (section == section_) refreshChrome();
    });
    connect(state_, &WindowState::inspectorShownChanged, this, [this](bool shown) {
        store(inspectorKey, shown);
        refreshInspectorColumn();
        refreshToolbar();
    });

    // The window is built just before it is first shown: what the first display settles is settled here.
    alignSectionWithLibraryKind();
    // These are setSection()'s steps without saving, focus or signal. Calling setSection() instead
    // would do nothing: the stack is still empty and no screen is built, so its test compares null
    // with null and returns.
    viewer.setSection(section_);
    stack_->setCurrentWidget(screenFor(section_));
    sidebar_->setSection(section_);
    refreshInspectorColumn();
    refreshToolbar();
    refreshChrome();
    followModel();
    // Installed last, because eventFilter() reads state_ for key presses anywhere in the
    // application.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // The handlers capture this window, so they must be gone before its members are, in case the
    // model outlives it.
    connections_.clear();
}

std::optional<SidebarSection> MainWindow::launchSection(const UserDefaults& launchArguments) {
    auto value = launchArguments.string("openSection");
    return value ? enumFromRaw<SidebarSection>(*value) : std::nullopt;
}

void MainWindow::buildDetailArea(QSplitter* splitter) {
    // The viewer takes the place of the section's screen; the screen stays built, in its place.
    detail_ = new QStackedWidget(splitter);
    // Two stacks are nested: detail_ switches between the screens and the viewer's stage, stack_
    // between the sections. A section can thus change underneath without touching the stage.
    stack_ = new QStackedWidget(detail_);
    stageHost_ = new QWidget(detail_);
    auto* stageLayout = new QVBoxLayout(stageHost_);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    detail_->addWidget(stack_);
    detail_->addWidget(stageHost_);
    // The order of adding fixes the indexes that the constructor's stretch factor and sizes rely
    // on: sidebar 0, detail area 1, inspector 2.
    splitter->addWidget(detail_);

    inspectorColumn_ = new InspectorColumn(splitter);
    inspectorColumn_->setMaximumWidth(560);
    splitter->addWidget(inspectorColumn_);
}

void MainWindow::buildToolbar() {
    auto* toolbar = toolbar_ = addToolBar(tr("Window"));
    toolbar->setObjectName(QStringLiteral("windowToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Keeps the toolbar's entry in the main window's context menu from hiding it, and the buttons
    // with it.
    toolbar->toggleViewAction()->setEnabled(false);

    sidebarAction_ = toolbar->addAction(tr("Sidebar"));
    connect(sidebarAction_, &QAction::triggered, this, [this] { setSidebarShown(!isSidebarShown()); });
    backAction_ = toolbar->addAction(QString());
    connect(backAction_, &QAction::triggered, this, [this] { state_->viewer().back(); });
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The spacer pushes the inspector button to the far end, and its action marks where
    // refreshChrome() inserts the current screen's own items.
    screenItemsEnd_ = toolbar->addWidget(spacer);
    inspectorAction_ = toolbar->addAction(tr("Inspector"));
    inspectorAction_->setCheckable(true);
    // The new value comes from the state, not from the action, whose check mark the click has
    // already flipped. refreshToolbar() then sets the mark from the state; setChecked() does not
    // emit triggered, so this does not loop.
    connect(inspectorAction_, &QAction::triggered, this, [this] { setInspectorShown(!state_->isInspectorShown()); });
}

void MainWindow::followModel() {
    AppModel* model = context_.model;
    if (!model) return;
    state_->viewer().setModel(model);
    // The album, the list identity and the searches are noted before any handler is connected. The
    // handlers compare against them, so a signal that changes none of these leaves the viewer and
    // the selection alone.
    const auto& album = model->albums().selectedAlbum();
    albumID_ = album ? std::optional(album->id) : std::nullopt;
    listIdentity_ = ViewerModel::listIdentity(*model);
    for (SidebarSection section : {SidebarSection::photos, SidebarSection::videos, SidebarSection::localFiles})
        searches_.push_back(state_->listOf(section)->search());

    // Going from no album to one clears both selections and shows the photos; going back to none
    // keeps the selection and the section. albumID_ is updated before those steps, so the same
    // signal raised again on the way finds an equal id and stops.
    connections_.push_back(model->albums().selectedAlbumChanged.connect([this] {
        const auto& album = context_.model->albums().selectedAlbum();
        auto id = album ? std::optional(album->id) : std::nullopt;
        closeViewerOnListChanges();
        if (id == albumID_) return;
        albumID_ = id;
        if (!id) return; // leaving an album widens the lists: what is selected stays listed
        // An album narrows both lists: what was selected outside it must not stay selected.
        state_->setSelection(SidebarSection::photos, {});
        state_->setSelection(SidebarSection::videos, {});
        setSection(SidebarSection::photos);
    }));
    connections_.push_back(model->libraryChanged.connect([this] {
        // Nothing of the old library stays selected or open.
        state_->viewer().close(ViewerModel::Reveal::no);
        state_->setSelection(SidebarSection::photos, {});
        state_->setSelection(SidebarSection::videos, {});
        // Taken afresh so that later comparisons start from the new library and do not close the
        // viewer for a change already handled.
        listIdentity_ = ViewerModel::listIdentity(*context_.model);
    }));
    connections_.push_back(model->settings().changed.connect([this](std::string_view) { closeViewerOnListChanges(); }));
    connections_.push_back(model->videoList().videoTypeChanged.connect([this] { closeViewerOnListChanges(); }));
    for (SidebarSection section : {SidebarSection::photos, SidebarSection::videos, SidebarSection::localFiles}) {
        MediaListModel* list = state_->listOf(section);
        // Gives 0, 1 and 2, matching the order in which searches_ was filled above. That holds
        // only while the three enum values stay consecutive and in this order.
        const auto index = std::size_t(int(section) - int(SidebarSection::photos)); // photos, videos, localFiles
        connections_.push_back(list->stateChanged.connect([this, list, index] {
            if (list->search() == searches_[index]) return;
            searches_[index] = list->search();
            state_->viewer().close(ViewerModel::Reveal::no);
        }));
    }
    connections_.push_back(model->photoRunChecker().pendingChanged.connect([this] { refreshPhotoRunDialog(); }));
    // A run that was already pending before the connection was made raises no signal here, so it
    // is looked for once directly.
    refreshPhotoRunDialog();
    // The saved scan is read at launch whatever section opens: the sidebar's counts, media types and
    // albums come from it, not only the library's own screens.
    using Status = AppModel::AuthorizationStatus;
    if (model->authorization() == Status::authorized || model->authorization() == Status::limited)
        model->scan().openCachedScanIfAvailable();
}

void MainWindow::setSection(SidebarSection section) {
    // Both conditions matter: section_ alone could match while another screen, or none, is in
    // front.
    if (section == section_ && stack_->currentWidget() == screens_[section]) return;
    section_ = section;
    state_->viewer().close(ViewerModel::Reveal::no);
    // Reads section_, so it must come after the assignment above; called earlier, it would fit the
    // library to the section being left.
    syncLibraryKind();
    state_->viewer().setSection(section);
    stack_->setCurrentWidget(screenFor(section));
    sidebar_->setSection(section);
    store(sectionKey, QString::fromStdString(rawValue(section)));
    refreshInspectorColumn();
    refreshToolbar();
    refreshChrome();
    focusMainList();
    // Sent last, so that listeners find the screen, toolbar, title and focus already settled.
    Q_EMIT sectionChanged(section);
}

void MainWindow::focusMainList() {
    // The chosen section's list or grid takes the keys at once: arrows move in it and Tab leaves it.
    QWidget* screen = stack_->currentWidget();
    if (!screen) return;
    if (QWidget* proxy = screen->focusProxy()) return proxy->setFocus(Qt::OtherFocusReason);
    // isVisibleTo() asks whether the list would show with its screen, so it also works while the
    // window is not yet on screen. Lists that take focus by click alone are passed over, and if
    // none fits the focus stays where it was.
    for (auto* list : screen->findChildren<QAbstractScrollArea*>())
        if (list->isVisibleTo(screen) && (list->focusPolicy() & Qt::TabFocus)) return list->setFocus(Qt::OtherFocusReason);
}

// The section wins and the library follows, the reverse of alignSectionWithLibraryKind(). Photos
// steps in only when the kind is video, so another kind that is not video is kept, while videos
// insists on exactly video. Other sections leave the kind alone.
void MainWindow::syncLibraryKind() {
    if (!context_.model) return;
    const MediaKind kind = context_.model->settings().libraryKind();
    if (section_ == SidebarSection::photos && kind == MediaKind::video) {
        state_->setSelection(SidebarSection::photos, {});
        context_.model->setLibraryKind(MediaKind::photo);
    } else if (section_ == SidebarSection::videos && kind != MediaKind::video) {
        state_->setSelection(SidebarSection::videos, {});
        context_.model->setLibraryKind(MediaKind::video);
    }
}

// At launch the saved library kind wins: a window due to open on photos while the kind is video
// opens on videos, even when a launch argument asked for photos. This avoids switching the library
// just by starting.
void MainWindow::alignSectionWithLibraryKind() {
    if (!context_.model) return;
    const MediaKind kind = context_.model->settings().libraryKind();
    if (section_ == SidebarSection::photos && kind == MediaKind::video) section_ = SidebarSection::videos;
    else if (section_ == SidebarSection::videos && kind != MediaKind::video) section_ = SidebarSection::photos;
}

// Only looks a screen up and may return null; screenFor() is the one that builds it.
QWidget* MainWindow::screen(SidebarSection section) const {
    auto it = screens_.find(section);
    return it == screens_.end() ? nullptr : it->second;
}

// The factory runs once per section and must return a widget, which the stack then owns. Screens
// are not discarded on a switch, so they keep their state between visits.
QWidget* MainWindow::screenFor(SidebarSection section) {
    QWidget*& screen = screens_[section];
    if (!screen) {
        screen = factory_(section, context_, *state_);
        stack_->addWidget(screen);
    }
    return screen;
}

QWidget* MainWindow::inspectorFor(SidebarSection section) {
    QWidget*& page = inspectorPages_[section];
    if (!page) {
        page = inspectors_ ? inspectors_(section, context_, *state_) : nullptr;
        if (!page) page = new QWidget; // nothing to inspect here yet: an empty column
        inspectorColumn_->addWidget(page);
    }
    return page;
}

// Combines the user's choice with what the section allows. The choice itself survives a visit to
// the overview: the column disappears there and returns with the next section that has one.
bool MainWindow::isInspectorColumnShown() const { return state_->isInspectorShown() && hasInspector(section_); }

bool MainWindow::hasInspectorColumn() const { return hasInspector(section_); }

void MainWindow::setInspectorShown(bool shown) {
    // A toggle in a section without an inspector would change the saved choice with nothing to
    // see.
    if (!hasInspector(section_)) return;
    state_->setInspectorShown(shown);
}

void MainWindow::refreshInspectorColumn() {
    const bool shown = isInspectorColumnShown();
    // The page is built only when the column is to be shown, so a hidden inspector costs nothing.
    if (shown) inspectorColumn_->setCurrentWidget(inspectorFor(section_));
    inspectorColumn_->setVisible(shown);
}

// isHidden() reflects the sidebar's own flag, so the answer is right in the constructor too, where
// isVisible() would be false because the window is not shown yet.
bool MainWindow::isSidebarShown() const { return !sidebar_->isHidden(); }

void MainWindow::setSidebarShown(bool shown) {
    sidebar_->setHidden(!shown);
    refreshToolbar();
}

void MainWindow::refreshToolbar() {
    const QPalette& colours = palette();
    sidebarAction_->setIcon(Symbols::icon(QStringLiteral("sidebar.left"), colours, LabelTier::primary));
    sidebarAction_->setToolTip(isSidebarShown() ? tr("Hide the sidebar") : tr("Show the sidebar"));

    const ViewerModel& viewer = state_->viewer();
    const QString back = tr("Back to %1").arg(viewer.sectionTitle());
    backAction_->setIcon(Symbols::icon(QStringLiteral("chevron.left"), colours, LabelTier::primary));
    backAction_->setText(back);
    backAction_->setEnabled(viewer.isOpen());
    backAction_->setToolTip(viewer.isOpen() ? tr("%1 (Esc or double-click)").arg(back)
                                            : tr("Back: open a photo or video first"));

    inspectorAction_->setIcon(Symbols::icon(QStringLiteral("sidebar.right"), colours, LabelTier::primary));
    inspectorAction_->setVisible(hasInspector(section_));
    inspectorAction_->setChecked(state_->isInspectorShown());
    inspectorAction_->setToolTip(state_->isInspectorShown() ? tr("Hide the inspector") : tr("Show the inspector"));
}

void MainWindow::refreshChrome() {
    const WindowState::Chrome& chrome = state_->chrome(section_);
    // screenItems_ remembers what was put in last time, so the window's own buttons stay. The
    // pointers turn null when a screen deletes its actions, hence the test; removeAction() takes
    // an item off the bar without deleting it.
    for (const QPointer<QAction>& item : std::as_const(screenItems_))
        if (item) toolbar_->removeAction(item);
    screenItems_ = chrome.toolbar;
    for (const QPointer<QAction>& item : std::as_const(screenItems_))
        if (item) toolbar_->insertAction(screenItemsEnd_, item);
    // "Photos" with "12 items" becomes "Photos · 12 items" followed by the program's name. Without
    // a title the subtitle is dropped as well and the name stands alone.
    QString title = chrome.title;
    if (!title.isEmpty() && !chrome.subtitle.isEmpty()) title += QStringLiteral(" · ") + chrome.subtitle;
    setWindowTitle(title.isEmpty() ? QStringLiteral("Pressbloom") : title + QStringLiteral(" — Pressbloom"));
}

void MainWindow::viewerOpened(bool open) {
    ViewerController* controller = state_->viewer().controller();
    if (open && controller) {
        QWidget* stage = controller->stage();
        // Adding the stage to the layout makes stageHost_ its parent, so this happens on the first
        // opening only; later ones find it in place and just show it.
        if (stage && stage->parentWidget() != stageHost_) stageHost_->layout()->addWidget(stage);
        if (stage) stage->show();
        detail_->setCurrentWidget(stageHost_);
    } else {
        // The stage is hidden, not removed, ready for the next opening. An open signal without a
        // controller ends here too and shows the section's screen.
        for (QWidget* stage : stageHost_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) stage->hide();
        detail_->setCurrentWidget(stack_);
    }
    refreshToolbar();
}

void MainWindow::closeViewerOnListChanges() {
    if (!context_.model) return;
    auto identity = ViewerModel::listIdentity(*context_.model);
    // Settings and album signals also arrive for changes that leave the list as it was; the viewer
    // stays open for those.
    if (identity == listIdentity_) return;
    listIdentity_ = std::move(identity);
    state_->viewer().close(ViewerModel::Reveal::no);
}

void MainWindow::refreshPhotoRunDialog() {
    const auto& pending = context_.model->photoRunChecker().pending();
    if (photoRunDialog_ && (!pending || pending->id != photoRunDialogID_)) {
        // Settled elsewhere, or replaced by a newer run: this dialog no longer answers for anything.
        photoRunDialogID_.clear();
        // Closing emits finished, which calls answerPhotoRun() with the box's own id. The id was
        // cleared first so that this call finds no match and neither confirms nor dismisses a run.
        photoRunDialog_->close();
        photoRunDialog_.clear();
    }
    if (!pending || photoRunDialog_) return;

    const PhotoRunCheck& check = pending->check;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QString::fromStdString(check.title()));
    box->setText(QString::fromStdString(check.title()));
    box->setInformativeText(QString::fromStdString(check.message()));
    QPushButton* confirm = nullptr;
    // With a volume short of space the run cannot be confirmed: the box has just OK, confirm stays
    // null, and any way of closing it counts as a refusal.
    if (!check.shortVolumes().empty()) {
        box->setIcon(QMessageBox::Warning);
        box->setDefaultButton(box->addButton(tr("OK"), QMessageBox::RejectRole));
    } else {
        box->setIcon(QMessageBox::Question);
        const bool downloads = check.downloadCount > 0 || check.unknownCount > 0;
        confirm = box->addButton(downloads ? tr("Download and Add to Queue") : tr("Add to Queue"), QMessageBox::AcceptRole);
        QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
        box->setEscapeButton(cancel);
        box->setDefaultButton(cancel); // a confirmation takes the safe choice on Return
    }
    // Copied for the handler, because the pending run may be gone or replaced by the time the box
    // is finished.
    const std::string id = pending->id;
    connect(box, &QMessageBox::finished, this, [this, box, confirm, id] {
        answerPhotoRun(id, confirm && box->clickedButton() == confirm);
    });
    photoRunDialog_ = box;
    photoRunDialogID_ = id;
    box->open();
}

void MainWindow::answerPhotoRun(const std::string& id, bool confirmed) {
    // Ignores a box that refreshPhotoRunDialog() has already given up.
    if (id != photoRunDialogID_) return;
    photoRunDialogID_.clear();
    // Both fields are reset before the checker is told. If its answer raises pendingChanged,
    // refreshPhotoRunDialog() must not find the box that is just finishing, or it would close it
    // again or hold back the next run's dialog.
    photoRunDialog_.clear();
    const auto& pending = context_.model->photoRunChecker().pending();
    // Only the run the user saw is answered; a newer one gets its own dialog.
    if (!pending || pending->id != id) return;
    if (confirmed) context_.model->photoRunChecker().confirm();
    else context_.model->photoRunChecker().dismiss();
}

void MainWindow::store(const char* key, const QVariant& value) {
    if (stored_) stored_->setValue(QString::fromLatin1(key), value);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Esc is never a window-wide shortcut (a focused control may need it); here it goes back from
    // the open viewer only.
    if (event->type() == QEvent::KeyPress && state_->viewer().isOpen()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sees events for the whole application, so the window test leaves Esc to
        // dialogs and other windows. A press delivered first to the native window object is no
        // QWidget and passes on to the widget.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && widget && widget->window() == this) {
            // A held key goes back once; its repeats are swallowed while the viewer is still open.
            if (!key->isAutoRepeat()) state_->viewer().back();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The toolbar's icons are tinted with the palette's text colour: tint them again for the new one.
    if (event->type() == QEvent::PaletteChange) refreshToolbar();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window that is hidden and shown again gets further show events; binding, the alert and
    // firstShown belong to the first alone.
    if (std::exchange(shown_, true)) return;
    if (context_.model) state_->bind(*context_.model);
    // Settings that could not be read were replaced by the defaults (the output folder among them):
    // said once, as the window opens.
    if (context_.settings)
        if (const auto& problem = context_.settings->store().lastError()) {
            auto* alert = new QMessageBox(QMessageBox::Warning, tr("Settings Were Reset"), QString::fromStdString(*problem),
                                          QMessageBox::Ok, this);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->open();
        }
    Q_EMIT firstShown();
}

} // namespace shrinkwell
