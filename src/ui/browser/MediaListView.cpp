/*
 * Shows one media list in a collection view and keeps it in step with the window's selection for
 * its section, the shared browser settings and the preview. The selection is held by the window: a
 * change in the view is written there, and the window's signal brings changes from elsewhere back
 * to the view. Items are named by key and looked up again when an action runs, so a row that has
 * meanwhile left the list is skipped. Deletion goes through one confirmation, either here or in
 * the viewer, and then through a single shared step that lets one deletion run at a time.
 */
#include "ui/browser/MediaListView.h"

#include "appmodel/browser/BrowserViewSettings.h"
#include "ui/base/WindowRegistry.h"
#include "ui/base/AppSignals.h"
#include "ui/base/WindowState.h"
#include "appmodel/AppModel.h"
#include "appmodel/preview/PreviewNavigator.h"
#include "lists/MediaListModel.h"
#include "ui/browser/DeletionConfirmation.h"
#include "ui/collection/MediaCollectionModel.h"
#include "ui/collection/MediaCollectionView.h"
#include "ui/collection/MediaContextMenu.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/kit/Spinner.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace shrinkwell {

MediaListView::MediaListView(const UiContext& context, WindowState& window, MediaListModel& list, Options options,
                             QWidget* parent)
    : QWidget(parent), context_(context), window_(window), list_(list), options_(std::move(options)),
      settings_(BrowserViewSettings::of(context.model ? &context.model->settings().store() : nullptr)), alert_(DeletionConfirmation::showRefusal) {
    // Without a model there are no menu actions, and the menu provider below then gives no menu.
    if (context_.model) actions_ = std::make_unique<AppModelMenuActions>(*context_.model);
    model_ = new MediaCollectionModel(list_, options_.kind == MediaKind::video, this);
    view_ = new MediaCollectionView(this);
    view_->setDataSource(model_);
    if (context_.thumbnails) view_->setThumbnails(context_.thumbnails);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view_);
    loading_ = new Spinner(this);
    loading_->setAccessibleName(tr("Loading"));

    connect(view_, &MediaCollectionView::selectionChanged, this,
            [this](const std::set<std::string>& selection) { window_.setSelection(options_.section, selection); });
    connect(&window_, &WindowState::selectionChanged, this, [this](SidebarSection section) {
        if (section == options_.section) applySelection();
    });
    connect(view_, &MediaCollectionView::previewRequested, this, [this](const std::string& id) {
        const int row = model_->rowOf(id);
        if (row >= 0) preview(model_->row(row)->item);
    });
    // The key is stored before the attempt, so a reveal that comes too early is kept; a newer
    // request replaces an older one that is still waiting.
    connect(&window_, &WindowState::revealRequested, this, [this](SidebarSection section, const QString& key) {
        if (section != options_.section) return;
        pendingReveal_ = key.toStdString();
        revealPending();
    });
    // Both signals retry a waiting reveal: the row may arrive with a change of rows, or the list
    // may only now have become current.
    watches_.push_back(list_.rowsChanged.connect([this](const MediaListChange&) { revealPending(); }));
    watches_.push_back(list_.becameCurrent.connect([this] { revealPending(); }));
    // "Open in Viewer" and the inspector's picture open the first selected item of the list on screen.
    connect(&window_.viewer(), &ViewerModel::openSelectionRequested, this, [this] {
        // Other lists of the same window can be connected to this viewer too; the visibility check
        // leaves the answer to the one on screen.
        if (!isVisible()) return;
        const auto items = selectedItems();
        if (!items.empty()) preview(items.front());
    });
    connect(view_, &MediaCollectionView::removeRequested, this, &MediaListView::removeRequested);
    connect(view_, &MediaCollectionView::sortRequested, this, [this](const MediaSort& sort) { list_.setSort(sort); });
    // The menu acts on the whole selection, so the id handed to the provider is not used. With
    // nothing listed in the selection there is no menu.
    view_->setMenuProvider([this](std::optional<std::string>, QWidget* parent) -> QMenu* {
        const auto items = selectedItems();
        if (!actions_ || items.empty()) return nullptr;
        MediaMenuHost host;
        host.isVideoList = options_.kind == MediaKind::video;
        host.preview = [this](const MediaItem& item) { preview(item); };
        if (options_.onRemove) host.remove = options_.onRemove;
        host.deleteItems = [this](const std::vector<MediaItem>& items) { deleteFromLibrary(items); };
        host.showInLibrary = [this](const MediaItem& item) { showInLibrary(item); };
        return MediaContextMenu::build(items, *actions_, host, parent);
    });

    // Layout is stored per screen and is filtered by key; tile size and grouping have no key, so
    // their changes apply here without a check.
    watches_.push_back(settings_.layoutChanged.connect([this](const std::string& key) {
        if (key == options_.layoutKey) applySettings();
    }));
    watches_.push_back(settings_.tileSizeChanged.connect([this](double) { applySettings(); }));
    watches_.push_back(settings_.groupingChanged.connect([this](BrowserGrouping) { applySettings(); }));
    watches_.push_back(list_.stateChanged.connect([this] { refreshState(); }));
    // The connections report later changes only, so the state that already exists is taken over
    // once here.
    applySettings();
    applySelection();
    refreshState();
}

MediaListView::~MediaListView() = default;

void MediaListView::setPlace(const std::string& place) { view_->setPlaces(&list_.savedPlaces(), place); }

// Asks whether the spinner was itself hidden, not whether it can be seen, so the answer holds even
// while the window is not on screen.
bool MediaListView::isLoadingShown() const { return !loading_->isHidden(); }

void MediaListView::applySettings() {
    const BrowserLayout layout = settings_.layout(options_.layoutKey);
    view_->setStyle(layout);
    view_->setTileSize(settings_.tileSize());
    // The second argument is true only in the grid layout, so the model must be told again when
    // the layout changes, not just when the grouping does.
    model_->setGrouping(settings_.grouping(), layout == BrowserLayout::grid);
}

void MediaListView::applySelection() { view_->setSelection(window_.selection(options_.section)); }

void MediaListView::refreshState() {
    view_->setSort(list_.sort());
    loading_->setVisible(!list_.isLoaded());
}

// The spinner is not in the column layout, so it is centred by hand: in a width of 400 a spinner
// 20 wide starts at x = 190. Raising it keeps it above the collection view.
void MediaListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize size = loading_->sizeHint();
    loading_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    loading_->raise();
}

std::vector<MediaItem> MediaListView::selectedItems() const {
    // In display order, and only what is listed: a search may hide selected rows.
    std::vector<MediaItem> items;
    for (const std::string& id : view_->orderedSelection())
        if (const int row = model_->rowOf(id); row >= 0) items.push_back(model_->row(row)->item);
    return items;
}

// The list is attached before anything opens, so the preview can already step through it. With
// neither a viewer model nor a window registry, nothing opens.
void MediaListView::preview(const MediaItem& item) {
    if (context_.model) attachNavigator(item.source.itemKey());
    // The window's viewer when it can open one, else the Preview window.
    if (window_.viewer().model()) window_.viewer().showPreview(item.source, item);
    else if (context_.windows) context_.windows->previews.open(item.source);
}

// Stepping in the preview goes through this list in its display order; the preview keeps the list's
// selection on what it shows, hands the focus back when it closes and deletes through the list.
void MediaListView::attachNavigator(const std::string& key) {
    // The navigator holds these functions and may call them after this widget is gone. The guarded
    // pointer is then null and they answer with a count of 0, no value, or no action.
    QPointer<MediaListView> self(this);
    PreviewNavigator::List list;
    list.count = [self] { return self ? self->model_->count() : 0; };
    list.source = [self](int position) -> std::optional<MediaSource> {
        // Positions run from 0 to count - 1: with 5 rows, stepping to -1 or 5 gives no source.
        if (!self || position < 0 || position >= self->model_->count()) return std::nullopt;
        return self->model_->source(position);
    };
    list.index = [self](const std::string& itemKey) -> std::optional<int> {
        const int row = self ? self->model_->rowOf(itemKey) : -1;
        return row >= 0 ? std::optional<int>(row) : std::nullopt;
    };
    list.reveal = [self](const std::string& itemKey) {
        if (!self) return;
        const int row = self->model_->rowOf(itemKey);
        if (row < 0) return;
        self->window_.setSelection(self->options_.section, {itemKey});
        self->view_->scrollToRow(row);
    };
    list.item = [self](const std::string& itemKey) -> std::optional<MediaItem> {
        const int row = self ? self->model_->rowOf(itemKey) : -1;
        return row >= 0 ? std::optional<MediaItem>(self->model_->row(row)->item) : std::nullopt;
    };
    list.focus = [self] {
        if (self) self->view_->setFocus();
    };
    // A list that removes rows from itself (local files) deletes nothing from the library.
    if (!options_.onRemove)
        list.remove = [self](const std::string& itemKey, std::function<void()> deleted) {
            const int row = self ? self->model_->rowOf(itemKey) : -1;
            // The viewer asked already.
            if (row >= 0) self->deleteAsked({self->model_->row(row)->item}, std::move(deleted));
        };
    auto& navigator = context_.model->previewNavigator();
    // Assigning the new token lets go of the one from the previous preview, and this list stays
    // attached for as long as the token is held.
    navigation_ = navigator.attach(std::move(list));
    navigator.remember(key);
}

void MediaListView::showInLibrary(const MediaItem& item) {
    // The library's items are browsed in the Photos and Videos sections; there the item is selected
    // and brought into view.
    const SidebarSection section = item.kind == MediaKind::video ? SidebarSection::videos : SidebarSection::photos;
    // Switch first: the switch leaves an album, and the list is whole only after that.
    if (context_.bus) context_.bus->showSection(section);
    // The selection is set at once, even if the row is not listed yet. Scrolling is left to the
    // section's own list, which keeps the key until it can show the row.
    window_.setSelection(section, {item.source.itemKey()});
    window_.reveal(section, item.source.itemKey());
}

void MediaListView::revealPending() {
    // Inside an album being left, or while the list still shows the items it had before, the row is
    // not where the whole list will put it: wait for it.
    if (pendingReveal_.empty() || !list_.isCurrent() || (context_.model && context_.model->albums().selectedAlbum()))
        return;
    const int row = model_->rowOf(pendingReveal_);
    // The key stays pending, and the next change of the list tries again.
    if (row < 0) return;
    window_.setSelection(options_.section, {pendingReveal_});
    view_->scrollToRow(row);
    // Cleared only after a successful reveal; if it stayed, every later change of rows would
    // select and scroll back to this item.
    pendingReveal_.clear();
}

// The screen's own remove action needs only the ids, while a deletion from the library needs the
// full items, which the list looks up.
void MediaListView::removeRequested(const std::set<std::string>& ids) {
    if (options_.onRemove) {
        options_.onRemove(ids);
        return;
    }
    deleteFromLibrary(list_.items(ids));
}

void MediaListView::deleteFromLibrary(const std::vector<MediaItem>& items) {
    // A deletion under way is not asked for twice, whatever repeats the request.
    if (!context_.model || deleting_) return;
    // The question covers only what can be deleted: with 5 items selected and 3 deletable, the
    // summary is made for those 3.
    const auto deletable = context_.model->libraryDeletion().deletable(items);
    if (deletable.empty()) {
        QApplication::beep();
        return;
    }
    if (!DeletionConfirmation::ask(context_.model->libraryDeletion().summary(deletable), window())) return;
    deleteAsked(deletable, {});
}

// Repeats the guard and the filter because the viewer comes here directly, and because things may
// have changed while the confirmation was open.
void MediaListView::deleteAsked(const std::vector<MediaItem>& items, std::function<void()> deleted) {
    if (!context_.model || deleting_) return;
    const auto deletable = context_.model->libraryDeletion().deletable(items);
    if (deletable.empty()) {
        QApplication::beep();
        return;
    }
    // Set before the call, so the flag ends up right even if the result arrives during it.
    deleting_ = true;
    QPointer<MediaListView> self(this);
    context_.model->libraryDeletion().remove(deletable, [self, deleted = std::move(deleted)](const LibraryItemDeletion::Result& result) {
        // If the view is gone, neither the `deleted` callback nor the alert runs.
        if (!self) return;
        self->deleting_ = false;
        using Kind = LibraryItemDeletion::Result::Kind;
        // On success the section's selection is emptied, since it named items that are gone, and
        // only then is the caller told. A result that is neither deleted nor failed ends quietly
        // with the selection untouched.
        if (result.kind == Kind::deleted) {
            self->window_.setSelection(self->options_.section, {});
            if (deleted) deleted();
        } else if (result.kind == Kind::failed)
            self->alert_(tr("Could Not Delete from the Library"), QString::fromStdString(result.message), self->window());
    });
}

} // namespace shrinkwell
