/*
 * Turns a selection of media items into a popup menu whose entries do their work through
 * callbacks. Availability is settled while the menu is built, by asking the actions object about
 * the selection, and a click then works on copies of the items taken at that time. The actions
 * object itself is held only by pointer, so it must outlive the menu. The host's settings choose
 * between photo and video entries, and entries for library items can follow either.
 */
#include "ui/collection/MediaContextMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace shrinkwell {

namespace {

// The menu is the connection's context object, so the handler and the items it holds go away with
// the menu. The handler is stored in a lambda that is not mutable, so it must be callable as
// const. The signal's checked flag is dropped.
template <typename Handler>
QAction* addItem(QMenu* menu, const QString& title, Handler handler, bool enabled = true) {
    QAction* action = menu->addAction(title);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, menu, [handler = std::move(handler)] { handler(); });
    return action;
}

} // namespace

// Blocks in a nested event loop until the box is answered. Escape counts as Cancel, so only a
// click on Open, or Return on it as the default button, gives true.
bool MediaContextMenu::confirmOpening(int count, QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Open %1 Files?").arg(count),
                    QStringLiteral("Open %1 files?").arg(count), QMessageBox::Cancel, parent);
    box.setInformativeText(QStringLiteral("Each file opens in its default application."));
    QPushButton* open = box.addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
    box.setDefaultButton(open);
    box.exec();
    return box.clickedButton() == static_cast<QAbstractButton*>(open);
}

QMenu* MediaContextMenu::build(const std::vector<MediaItem>& items, MediaMenuActions& actions, const MediaMenuHost& host,
                               QWidget* parent) {
    // The code below calls front() on the items, which needs at least one.
    if (items.empty()) return nullptr;
    auto* menu = new QMenu(parent);
    MediaMenuActions* act = &actions;

    const AddToQueueAction queueing = actions.addToQueueAction(items);
    addItem(menu, QString::fromStdString(queueing.title()), [act, items] { act->addToQueue(items); }, queueing.count > 0);
    // A quality is offered for a single video only, and only if the queue would take it.
    if (items.size() == 1 && items.front().kind == MediaKind::video && queueing.count >= 1) {
        QMenu* quality = menu->addMenu(QStringLiteral("Queue at Quality"));
        const std::pair<const char*, QualityLevel> levels[] = {
            {"Low", QualityLevel::low}, {"Medium", QualityLevel::standard}, {"High", QualityLevel::high}};
        for (const auto& [title, level] : levels) {
            const MediaItem item = items.front();
            // Each entry keeps its own copy of the item and the level, since the loop's variables
            // are gone by the time of a click. The level is set before the item is queued.
            addItem(quality, title, [act, item, level = level] {
                act->selectVideoQuality(level, item);
                act->addToQueue({item});
            });
        }
    }
    menu->addSeparator();

    if (!host.isVideoList) {
        const auto photos = actions.compressiblePhotos(items);
        // With nothing to measure the entry stays visible but greyed out.
        addItem(menu, QStringLiteral("Measure Exactly"), [act, photos] { act->measureExactly(photos); }, !photos.empty());
        if (host.preview) {
            menu->addSeparator();
            addItem(menu, QStringLiteral("Preview"), [preview = host.preview, first = items.front()] { preview(first); });
        }
    } else {
        const auto estimable = actions.estimableVideos(items);
        addItem(menu, QStringLiteral("Quick Estimate"), [act, estimable] { act->estimate(estimable, EstimateMode::quick); },
                !estimable.empty());
        addItem(menu, QStringLiteral("Accurate Estimate"),
                [act, estimable] { act->estimate(estimable, EstimateMode::accurate); }, !estimable.empty());
        menu->addSeparator();
        if (host.preview)
            addItem(menu, QStringLiteral("Preview"), [preview = host.preview, first = items.front()] { preview(first); });
        QStringList paths;
        // Items without a file path are skipped: three files and two library items give three
        // paths. If no path is left, the three file entries below are not added at all.
        for (const MediaItem& item : items)
            if (const std::string* path = item.source.path()) paths << QFileInfo(QString::fromStdString(*path)).absoluteFilePath();
        if (!paths.isEmpty()) {
            // Several files of one folder are shown in one file manager window, not one each.
            addItem(menu, QStringLiteral("Show in File Manager"),
                    [paths, routes = host.routes] { FileActions::revealAll(paths, routes); });
            // The whole host is copied because its callbacks run after this function has returned.
            // The menu's parent is looked up at the click, to serve as parent of the default
            // question.
            addItem(menu, QStringLiteral("Open with Default Application"), [paths, host, menu] {
                auto confirm = host.confirmOpening ? host.confirmOpening
                                                   : [menu](int count) { return confirmOpening(count, menu->parentWidget()); };
                // The limit itself passes: five files open at once, six ask first.
                if (paths.size() > openWithoutAsking && !confirm(int(paths.size()))) return;
                for (const QString& path : paths) {
                    if (host.openFile) host.openFile(path);
                    else QDesktopServices::openUrl(QUrl::fromLocalFile(path));
                }
            });
            addItem(menu, QStringLiteral("Copy Path"), [paths] { QApplication::clipboard()->setText(paths.join('\n')); });
        }
        if (host.remove) {
            std::set<std::string> ids;
            // A set, so items that share a key are handed over once.
            for (const MediaItem& item : items) ids.insert(item.source.itemKey());
            menu->addSeparator();
            addItem(menu, QStringLiteral("Remove from List"), [remove = host.remove, ids] { remove(ids); });
        }
    }

    std::vector<MediaItem> fromLibrary;
    for (const MediaItem& item : items)
        if (item.source.isPhotos()) fromLibrary.push_back(item);
    if (!fromLibrary.empty()) {
        // Counts library items alone, so the entry also appears when one of them is selected
        // together with plain files.
        if (fromLibrary.size() == 1 && host.showInLibrary) {
            menu->addSeparator();
            addItem(menu, QStringLiteral("Show in Library"),
                    [show = host.showInLibrary, item = fromLibrary.front()] { show(item); });
        }
        // The title is made from the items that can be deleted. If there are none, it is made from
        // all the library items and the entry is disabled.
        const auto deletable = actions.deletableFromLibrary(fromLibrary);
        menu->addSeparator();
        QAction* remove = addItem(
            menu, QString::fromStdString(actions.deleteTitle(deletable.empty() ? fromLibrary : deletable)),
            [del = host.deleteItems, fromLibrary] {
                if (del) del(fromLibrary);
            },
            !deletable.empty());
        // Only a label: the key itself is the collection's.
        remove->setShortcut(QKeySequence(Qt::Key_Backspace));
        remove->setShortcutContext(Qt::WidgetShortcut);
    }
    return menu;
}

} // namespace shrinkwell
