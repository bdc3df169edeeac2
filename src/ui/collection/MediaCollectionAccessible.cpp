/*
 * Presents the painted collection to assistive technology as a list with one child per row of the
 * data source. Once the factory is installed, Qt's request for the view's interface yields the
 * list object, whose child() builds cell interfaces on demand and remembers them by row id. A cell
 * stores just the view and that id, and looks its row up again for each query, so sorting or
 * removal needs no notification here. Actions on a cell go back to the view as selection changes.
 */
#include "ui/collection/MediaCollectionAccessible.h"

#include "ui/collection/MediaCollectionView.h"
#include "ui/kit/StatusLabel.h"

#include <QPointer>

namespace shrinkwell {

namespace {

// One cell, addressed by its row id so that it stays the same item through re-sorting.
class CollectionCellAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CollectionCellAccessible(MediaCollectionView* view, std::string id) : view_(view), id_(std::move(id)) {}

    // An id that has left the data source makes the cell invalid, and the cell becomes valid again
    // if that id returns.
    bool isValid() const override { return row() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        const int r = row();
        if (r < 0 || t != QAccessible::Name) return {};
        return MediaCollectionAccessible::cellName(view_->dataSource()->content(r));
    }
    // visualRect is relative to the viewport, so the corner is mapped through the viewport, not
    // the view, to get screen coordinates.
    QRect rect() const override {
        const int r = row();
        if (r < 0) return {};
        const QRect local = view_->visualRect(r);
        return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const int r = row();
        if (r < 0) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        // Selection is kept by id, so this stays right when the row number changes.
        s.selected = view_->selection().count(id_) > 0;
        const QRect shown = view_->visualRect(r);
        // A cell that is partly scrolled out still intersects the viewport and counts as visible.
        s.invisible = !shown.intersects(view_->viewport()->rect());
        s.offscreen = s.invisible;
        return s;
    }

    // The cast matters because the action interface is the second base: its address differs from
    // this, and the caller takes the void pointer as is.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString& name) override {
        const int r = row();
        if (r < 0) return;
        // Pressing a cell makes it the selection; toggling adds or removes it.
        if (name == pressAction()) view_->selectRow(r, CollectionSelection::Click::only);
        else if (name == toggleAction()) view_->selectRow(r, CollectionSelection::Click::toggle);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Gives -1 when the view has been destroyed (the QPointer is then null), when it has no data
    // source, or when the id has no row. The other methods test this before they use the view.
    int row() const {
        if (!view_ || !view_->dataSource()) return -1;
        return view_->dataSource()->rowOf(id_);
    }

    QPointer<MediaCollectionView> view_;
    std::string id_;
};

// Qt calls this with class names, so the string must match the namespace-qualified name. Returning
// null leaves other classes to the remaining factories.
QAccessibleInterface* collectionAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("shrinkwell::MediaCollectionView"))
        if (auto* view = qobject_cast<MediaCollectionView*>(object)) return new MediaCollectionAccessible(view);
    return nullptr;
}

} // namespace

MediaCollectionAccessible::MediaCollectionAccessible(MediaCollectionView* view) : QAccessibleWidget(view, QAccessible::List) {}

// Qt's registry owns the registered cells, so they are released by their ids and not with delete.
MediaCollectionAccessible::~MediaCollectionAccessible() {
    for (const auto& [id, cell] : cells_) QAccessible::deleteAccessibleInterface(cell);
}

void MediaCollectionAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(collectionAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// An empty name becomes "…", which the filter keeps, so the label still opens with a name. With
// name "a.mov", size "12 MB", no badges, no savings and no status, the result is "a.mov, 12 MB".
QString MediaCollectionAccessible::cellName(const CellContent& content) {
    QStringList parts{content.name.isEmpty() ? QStringLiteral("…") : content.name, content.size};
    for (const CellBadge& badge : content.badges) parts << badge.text;
    parts << (content.hasSavings ? QStringLiteral("saves ") + content.savings : QString());
    parts << (content.status.value == StatusLabelKind::Case::none ? QString() : StatusLabel::text(content.status));
    parts.removeIf([](const QString& part) { return part.isEmpty() || part == QStringLiteral("—"); });
    return parts.join(QStringLiteral(", "));
}

MediaCollectionView* MediaCollectionAccessible::view() const { return static_cast<MediaCollectionView*>(widget()); }

// A name set on the widget wins over the default.
QString MediaCollectionAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return view()->dataSource() && view()->dataSource()->isPhotos() ? QStringLiteral("Photos") : QStringLiteral("Videos");
    return QAccessibleWidget::text(t);
}

int MediaCollectionAccessible::childCount() const {
    const CollectionDataSource* source = view()->dataSource();
    return source ? source->count() : 0;
}

QAccessibleInterface* MediaCollectionAccessible::child(int index) const {
    const CollectionDataSource* source = view()->dataSource();
    if (!source || index < 0 || index >= source->count()) return nullptr;
    const std::string& id = source->id(index);
    // The registry may no longer know a remembered id. The lookup then gives null, and a new cell
    // replaces the entry below.
    if (auto it = cells_.find(id); it != cells_.end())
        if (QAccessibleInterface* cell = QAccessible::accessibleInterface(it->second)) return cell;
    auto* cell = new CollectionCellAccessible(view(), id);
    cells_[id] = QAccessible::registerAccessibleInterface(cell);
    return cell;
}

// Searches the cells handed out so far, then asks for the row that the id has now, which may
// differ from the index it was requested with.
int MediaCollectionAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const CollectionDataSource* source = view()->dataSource();
    if (!source || !child) return -1;
    for (const auto& [id, cell] : cells_)
        if (QAccessible::accessibleInterface(cell) == child) return source->rowOf(id);
    return -1;
}

QAccessibleInterface* MediaCollectionAccessible::childAt(int x, int y) const {
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const int row = view()->rowAt(local);
    return row >= 0 ? child(row) : nullptr;
}

} // namespace shrinkwell
