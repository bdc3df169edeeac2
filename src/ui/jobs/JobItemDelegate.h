#pragma once
// Paints the cells of the job tables that are more than text: the name with a running job's
// progress and stage (or the interruption note) below it, the quality chip and the status label.
#include "ui/jobs/JobTableModel.h"

#include <QStyledItemDelegate>

namespace shrinkwell {

class JobItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    JobItemDelegate(const JobTableModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static StatusLabelKind statusKind(JobStatus status, double progress);
    // The quality chip's symbol for a level (none: a custom setting).
    static QString qualitySymbol(std::optional<int> level);

private:
    void paintName(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintQuality(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintStatus(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    const JobTableModel& model_;
};

} // namespace shrinkwell
