/*
 * Sorts a job table by having the model compare source rows; newest first compares nothing and
 * restores the source order.
 */
#include "ui/jobs/JobSortProxy.h"

namespace shrinkwell {

JobSortProxy::JobSortProxy(JobTableModel& model, QObject* parent) : QSortFilterProxyModel(parent), model_(model) {
    setSourceModel(&model);
}

void JobSortProxy::sort(int column, Qt::SortOrder order) {
    // Qt takes column -1 as a return to the source model's order, so lessThan is not called for
    // this case.
    const bool listOrder = column == model_.columnOf(JobTableModel::Column::finished) && order == Qt::DescendingOrder;
    QSortFilterProxyModel::sort(listOrder ? -1 : column, order);
}

bool JobSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return model_.sortsBefore(left.row(), right.row(), left.column());
}

} // namespace shrinkwell
