#pragma once
// The tables of the job screens over a JobListSource: one row per listed job, the columns of its
// screen, texts and sort keys from JobRow. Changed jobs repaint their rows; jobs added at the end,
// or changed into or out of the list, are inserted or removed alone. The model resets only when the
// list was rebuilt: jobs removed from or moved in the queue, or many rows at once.
#include "appmodel/jobs/JobDetails.h"
#include "ui/jobs/JobListSource.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace shrinkwell {

class JobTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { name, quality, size, status, original, compressed, saved, finished, why, originalInLibrary };
    enum Role { IdRole = Qt::UserRole + 1, ProgressRole, StageRole, NoteRole };

    explicit JobTableModel(JobListSource& source, QObject* parent = nullptr);

    JobListSource& source() const { return source_; }
    // The job of a cell of this model or of a proxy over it: a sorted view's row numbers are its
    // own, never the list's. None for a row the views were not told of.
    const EncodeJob* job(const QModelIndex& index) const;
    const std::vector<Column>& columns() const { return columns_; }
    int columnOf(Column column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rows carry their job ids when dragged; the queue moves them by id.
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

    static QString title(Column column);
    // What the Original in the Library column may say.
    static QStringList originalInLibraryTexts();
    // The note under the name of a job a crash left unfinished.
    static QString interruptedNote();
    // Where the open library has a job's original (JobResults::originalPlace): read once per row, again
    // after `forgetOriginalPlaces` or a change of the job. Without it the jobs' own records answer.
    using OriginalPlaceReader = std::function<std::optional<JobDetails::OriginalPlace>(const EncodeJob&)>;
    void setOriginalPlaceReader(OriginalPlaceReader reader);
    // Recently Deleted or the library changed: the column reads the library again.
    void forgetOriginalPlaces();

    // Whether row `a` sorts before row `b` in `column`, by what the column shows: figures and dates by
    // their values, read from the jobs themselves; texts as people read names (letter case aside,
    // numbers by value), by a key made once per row.
    bool sortsBefore(int a, int b, int column) const;

private:
    // What a cell says.
    std::string text(const EncodeJob& job, Column column) const;
    // The Size column's figure: the queue's the size the job was queued with.
    std::int64_t sizeOf(const EncodeJob& job) const;
    // The sort key of a text cell, made the first time a sort compares its row and kept until the
    // row changes: a sort of thousands of rows collates each text once, not at every comparison.
    const std::string& sortKey(int row, int column) const;
    void forgetSortKeys();
    JobDetails::OriginalCell originalCell(const EncodeJob& job) const;

    JobListSource& source_;
    std::vector<Column> columns_;
    // The rows the views were told of: the source already holds appended rows when it announces them.
    int shownRows_ = 0;
    OriginalPlaceReader readOriginalPlace_;
    mutable std::unordered_map<std::string, JobDetails::OriginalPlace> originalPlaces_; // by job id
    mutable int keyedColumn_ = -1;
    mutable std::vector<std::optional<std::string>> sortKeys_; // of keyedColumn_, by list row
};

} // namespace shrinkwell
