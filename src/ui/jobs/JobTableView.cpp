#include "ui/jobs/JobTableView.h"

#include "ui/jobs/JobItemDelegate.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>

namespace shrinkwell {

namespace {

// Sorts a finished list from its jobs' numbers and dates where it can, so a list of thousands asks
// the model for no sort key. Newest first is the list's own order: that sort sorts nothing.
class JobSortProxy final : public QSortFilterProxyModel {
public:
    JobSortProxy(const JobTableModel& model, QObject* parent) : QSortFilterProxyModel(parent), model_(model) {}

    void sort(int column, Qt::SortOrder order) override {
        const bool listOrder =
            column == model_.columnOf(JobTableModel::Column::finished) && order == Qt::DescendingOrder;
        QSortFilterProxyModel::sort(listOrder ? -1 : column, order);
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        if (auto before = model_.sortsBefore(left.row(), right.row(), left.column())) return *before;
        return QSortFilterProxyModel::lessThan(left, right);
    }

private:
    const JobTableModel& model_;
};

} // namespace

JobTableView::JobTableView(JobTableModel& model, JobCommands& commands, ThumbnailSource* thumbnails, QWidget* parent)
    : QTableView(parent), model_(model), commands_(commands) {
    const bool isQueue = model.source().scope() == JobListSource::Scope::queue;
    if (isQueue) {
        setModel(&model);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::InternalMove);
        setDefaultDropAction(Qt::MoveAction);
        setDragDropOverwriteMode(false);
    } else {
        proxy_ = new JobSortProxy(model, this);
        proxy_->setSourceModel(&model);
        proxy_->setSortRole(JobTableModel::SortRole);
        setModel(proxy_);
        setSortingEnabled(true);
        const int finished = model.columnOf(JobTableModel::Column::finished);
        sortByColumn(finished, Qt::DescendingOrder);
    }
    setItemDelegate(new JobItemDelegate(model, thumbnails, this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(isQueue ? 50 : 34);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < int(model.columns().size()); ++column) {
        using C = JobTableModel::Column;
        const C kind = model.columns()[std::size_t(column)];
        const int width = kind == C::name ? 240 : kind == C::why ? 360 : kind == C::originalInLibrary ? 150 : kind == C::saved ? 130 : kind == C::finished ? 150 : 110;
        setColumnWidth(column, width);
        if (kind == C::name || kind == C::why)
            horizontalHeader()->setSectionResizeMode(column, kind == C::why || isQueue ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
    // The Completed table's many columns keep their widths; the last one takes what is left.
    if (model.source().scope() == JobListSource::Scope::completed) horizontalHeader()->setStretchLastSection(true);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { readSelection(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { listChanged(); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { listChanged(); });
}

std::string JobTableView::idAt(int viewRow) const {
    return model()->index(viewRow, 0).data(JobTableModel::IdRole).toString().toStdString();
}

int JobTableView::rowOfId(const std::string& id) const {
    const int sourceRow = model_.source().rowOf(id);
    if (sourceRow < 0) return -1;
    const QModelIndex index = model_.index(sourceRow, 0);
    return proxy_ ? proxy_->mapFromSource(index).row() : index.row();
}

void JobTableView::setSelection(Selection selection) {
    if (selection == selected_) return;
    selected_ = std::move(selection);
    applySelection();
}

void JobTableView::applySelection() {
    applying_ = true;
    QItemSelection rows;
    for (const auto& id : selected_) {
        const int row = rowOfId(id);
        if (row >= 0) rows.select(model()->index(row, 0), model()->index(row, model()->columnCount() - 1));
    }
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    applying_ = false;
}

void JobTableView::readSelection() {
    if (applying_) return;
    Selection now;
    for (const auto& index : selectionModel()->selectedRows()) now.insert(idAt(index.row()));
    if (now == selected_) return;
    selected_ = std::move(now);
    Q_EMIT selectionChanged(selected_);
}

// After jobs came, went or moved: the ids still listed stay selected, and the ones that left are
// dropped from the selection too, so the screen never acts on jobs it no longer shows.
void JobTableView::listChanged() {
    Selection kept;
    for (const auto& id : selected_)
        if (model_.source().contains(id)) kept.insert(id);
    const bool pruned = kept != selected_;
    selected_ = std::move(kept);
    applySelection();
    if (pruned) Q_EMIT selectionChanged(selected_);
}

void JobTableView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !selected_.empty()) {
        if (!event->isAutoRepeat()) commands_.remove(selected_);
        return event->accept();
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onOpen && !selected_.empty()) {
        const auto ordered = selectionModel()->selectedRows();
        if (!ordered.isEmpty()) onOpen(idAt(ordered.front().row()));
        return event->accept();
    }
    QTableView::keyPressEvent(event);
}

void JobTableView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) return;
    const std::string id = idAt(index.row());
    // A right-click outside the selection acts on the clicked job alone.
    if (!selected_.count(id)) {
        selectionModel()->select(model()->index(index.row(), 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (QMenu* menu = commands_.menu(selected_, this)) menu->popup(event->globalPos());
}

void JobTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && onOpen) onOpen(idAt(index.row()));
    else QTableView::mouseDoubleClickEvent(event);
}

} // namespace shrinkwell
