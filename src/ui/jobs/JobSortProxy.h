#pragma once
// The sorted rows of a finished job list: each column ordered as JobTableModel::sortsBefore says,
// never through the model's cell texts. Newest first is the list's own order: that sort sorts
// nothing.
#include "ui/jobs/JobTableModel.h"

#include <QSortFilterProxyModel>

namespace shrinkwell {

class JobSortProxy final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit JobSortProxy(JobTableModel& model, QObject* parent = nullptr);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    const JobTableModel& model_;
};

} // namespace shrinkwell
