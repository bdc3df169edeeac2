/*
 * Keeps one page per library state in a stack and shows the one that fits the model.
 * libraryStateOf() boils access, scanning, opening and loading down to a single state, and
 * pageOf() maps that to a page. Signals from the model run refresh(), which switches the page and
 * reports a changed state to the host. Showing the widget may itself set things going, as it asks
 * for the saved scan to be opened.
 */
#include "ui/main/LibraryStateView.h"

#include "appmodel/ScanController.h"
#include "ui/main/ContentUnavailableView.h"
#include "ui/main/NoPhotosAccessView.h"
#include "ui/main/ScanLibraryPrompt.h"
#include "ui/main/ScanProgressView.h"
#include "ui/main/WelcomeView.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

using Status = AppModel::AuthorizationStatus;

// Limited access is enough to browse, so it counts as access here.
bool isAuthorized(Status status) { return status == Status::authorized || status == Status::limited; }

// Asks for the room of the page it shows, not of its largest page: a tall welcome page must not hold
// the list's window taller than the screen.
class ShownPageStack final : public QStackedWidget {
public:
    explicit ShownPageStack(QWidget* parent) : QStackedWidget(parent) {
        // Without this the layout would keep the size hints it took from the previous page.
        connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
    }
    QSize minimumSizeHint() const override {
        const QWidget* page = currentWidget();
        // An explicit minimum on the page counts too, side by side: a hint of 300×200 with a
        // minimum of 400×100 gives 400×200.
        return page ? page->minimumSizeHint().expandedTo(page->minimumSize()) : QSize();
    }
    QSize sizeHint() const override { return currentWidget() ? currentWidget()->sizeHint() : QSize(); }
};

} // namespace

// The order matters, as several flags can be true at once: with access, a cache being opened and a
// library already loaded, the result is opening, not list. Without access the other flags are not
// looked at.
LibraryState libraryStateOf(Status authorization, bool isScanning, bool isOpeningCache, bool hasLibrary) {
    if (!isAuthorized(authorization))
        return authorization == Status::notDetermined ? LibraryState::welcome : LibraryState::noAccess;
    if (isScanning) return LibraryState::scanning;
    if (isOpeningCache) return LibraryState::opening;
    if (hasLibrary) return LibraryState::list;
    return LibraryState::scanPrompt;
}

LibraryState libraryStateOf(const AppModel& model) {
    const auto& scan = model.scan();
    return libraryStateOf(model.authorization(), scan.isScanning(), scan.isOpeningCache(), scan.hasLibrary());
}

LibraryStateView::LibraryStateView(const UiContext& context, QWidget* list, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new ShownPageStack(this);
    layout->addWidget(pages_);
    welcome_ = new WelcomeView(context_, pages_);
    noAccess_ = new NoPhotosAccessView(context_, pages_);
    scanProgress_ = new ScanProgressView(context_, pages_);
    opening_ = makeWaitingPanel(tr("Opening library…"), pages_);
    scanPrompt_ = new ScanLibraryPrompt(context_, pages_);
    // Stands in for the list until the host hands one in, so the list state has a page to show.
    emptyList_ = new QWidget(pages_);
    for (QWidget* page : {static_cast<QWidget*>(welcome_), static_cast<QWidget*>(noAccess_),
                          static_cast<QWidget*>(scanProgress_), opening_, static_cast<QWidget*>(scanPrompt_), emptyList_})
        pages_->addWidget(page);
    if (list) setListWidget(list);

    if (context_.model) {
        auto follow = [this] { refresh(); };
        connections_.push_back(context_.model->authorizationChanged.connect(follow));
        connections_.push_back(context_.model->scan().stateChanged.connect(follow));
    }
    // Set directly and without stateChanged, since nobody can be connected during construction;
    // the host reads state() for the first value.
    state_ = context_.model ? libraryStateOf(*context_.model) : LibraryState::welcome;
    pages_->setCurrentWidget(pageOf(state_));
}

LibraryStateView::~LibraryStateView() { connections_.clear(); }

void LibraryStateView::setListWidget(QWidget* list) {
    // Handing in the same list again must stop here, or the code below would delete the widget it
    // is about to show.
    if (list_ == list) return;
    if (list_) {
        pages_->removeWidget(list_);
        // removeWidget() only takes the page out of the stack and leaves it alive, so it has to be
        // deleted separately; deleteLater() waits until its pending work is over.
        list_->deleteLater();
    }
    list_ = list;
    if (list_) pages_->addWidget(list_);
    // Taking out the shown page makes the stack pick another, so the right one is chosen again.
    pages_->setCurrentWidget(pageOf(state_));
}

QWidget* LibraryStateView::currentPage() const { return pages_->currentWidget(); }

QWidget* LibraryStateView::pageOf(LibraryState state) const {
    switch (state) {
    case LibraryState::welcome: return welcome_;
    case LibraryState::noAccess: return noAccess_;
    case LibraryState::scanning: return scanProgress_;
    case LibraryState::opening: return opening_;
    case LibraryState::scanPrompt: return scanPrompt_;
    case LibraryState::list: break;
    }
    return list_ ? list_ : emptyList_;
}

void LibraryStateView::refresh() {
    if (!context_.model) return;
    const LibraryState state = libraryStateOf(*context_.model);
    pages_->setCurrentWidget(pageOf(state));
    if (state == state_) return;
    // Stored before the signal, so a slot that calls state() or showsList() sees the new value.
    state_ = state;
    Q_EMIT stateChanged(state);
}

void LibraryStateView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Does nothing while a scan or an opening runs or a library is loaded.
    if (context_.model && isAuthorized(context_.model->authorization())) context_.model->scan().openCachedScanIfAvailable();
}

} // namespace shrinkwell
