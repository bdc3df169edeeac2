/*
 * Presents the jobs of one scope as a table and keeps it in step with its source. The source's
 * signals drive the begin and end calls Qt needs around a change of rows, and shownRows_ changes
 * between them, so views and proxies see a count that fits what they were told. A cell read
 * resolves its index, possibly a proxy's, to a job and builds the text on the spot. Original
 * places and sort keys are cached on demand, and a change drops them before its signal lets a view
 * read again. Drags carry job ids, and a drop asks the jobs model to move them.
 */
#include "ui/jobs/JobTableModel.h"

#include "appmodel/jobs/JobDetails.h"
#include "appmodel/jobs/JobRow.h"
#include "model/media/Format.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/QtText.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QMimeData>
#include <QPalette>


namespace shrinkwell {

namespace {

const QString idsMime = QStringLiteral("application/x-pressbloom-job-ids");

// Amount and percentage in one cell. A job without a saved figure, or whose figure is negative,
// shows 0 B: -500 bytes is written as 0 B, never as a negative amount.
std::string savedCell(const EncodeJob& job) {
    const auto saved = job.savedBytes().value_or(0);
    return (saved > 0 ? Format::byteCount(saved) : std::string("0 B")) + " \u00b7 " + JobRow{&job}.savedPercent();
}

} // namespace

JobTableModel::JobTableModel(JobListSource& source, QObject* parent) : QAbstractTableModel(parent), source_(source) {
    using C = Column;
    // A column number is a position in this list, so it differs by scope: finished is 5 for
    // completed, 3 for failed and kept as is, and absent from the queue. Use columnOf instead of
    // fixed numbers.
    switch (source.scope()) {
    case JobListSource::Scope::queue: columns_ = {C::name, C::quality, C::size, C::status}; break;
    case JobListSource::Scope::completed:
        columns_ = {C::name, C::quality, C::original, C::compressed, C::saved, C::finished, C::originalInLibrary};
        break;
    case JobListSource::Scope::failed: columns_ = {C::name, C::status, C::why, C::finished}; break;
    case JobListSource::Scope::keptAsIs: columns_ = {C::name, C::size, C::why, C::finished}; break;
    }
    connect(&source, &CollectionDataSource::rowsUpdated, this, [this](const std::vector<int>& rows) {
        for (int row : rows) {
            // Both cached values go before dataChanged is sent, since a view or sorting proxy may
            // read the row while handling the signal and would get the old place or key.
            if (!originalPlaces_.empty()) originalPlaces_.erase(source_.job(row).id);
            if (std::size_t(row) < sortKeys_.size()) sortKeys_[std::size_t(row)].reset();
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
    });
    // After a rebuild a row number may stand for another job, so keys held by row cannot be kept.
    // The count is taken between begin and end, as Qt expects the new rows to be in place when the
    // reset ends.
    const auto resetRows = [this] {
        originalPlaces_.clear();
        forgetSortKeys();
        beginResetModel();
        shownRows_ = source_.count();
        endResetModel();
    };
    connect(&source, &CollectionDataSource::rowsRearranged, this, resetRows);
    connect(&source, &CollectionDataSource::reset, this, resetRows);
    // A job coming or going shifts one row; a sorting proxy above places it alone.
    connect(&source, &CollectionDataSource::rowAboutToStep, this, [this](const RowStep& step) {
        forgetSortKeys(); // the rows after it move
        // The first half of a step: Qt must hear of the row before the count changes. shownRows_
        // keeps its old value until rowStepped, which must follow with the same kind so that the
        // begin call is matched by its end.
        if (step.kind == RowStep::Kind::insert) beginInsertRows({}, step.row, step.row);
        else beginRemoveRows({}, step.row, step.row);
    });
    connect(&source, &CollectionDataSource::rowStepped, this, [this](const RowStep& step) {
        shownRows_ = source_.count();
        if (step.kind == RowStep::Kind::insert) endInsertRows();
        else endRemoveRows();
    });
    connect(&source, &CollectionDataSource::rowsAppended, this, [this](int first, int count) {
        // Qt takes the last row as inclusive: first 10 and count 3 announce rows 10 to 12 and
        // leave shownRows_ at 13. Earlier rows keep their numbers.
        beginInsertRows({}, first, first + count - 1);
        shownRows_ = first + count;
        endInsertRows();
    });
    shownRows_ = source_.count();
}

QString JobTableModel::interruptedNote() { return tr("Interrupted \u00b7 restarts from the beginning"); }

QStringList JobTableModel::originalInLibraryTexts() {
    QStringList texts;
    for (const auto& text : JobDetails::originalCellTexts()) texts.push_back(qs(text));
    return texts;
}

void JobTableModel::setOriginalPlaceReader(OriginalPlaceReader reader) {
    readOriginalPlace_ = std::move(reader);
    forgetOriginalPlaces();
}

void JobTableModel::forgetOriginalPlaces() {
    originalPlaces_.clear();
    // The column's sort keys are made from the same text as its cells, so they become stale
    // together with the places. The signal below is sent only if the scope has this column and
    // there is a row, since a last row of -1 would give no valid index.
    forgetSortKeys();
    const int column = columnOf(Column::originalInLibrary);
    if (column >= 0 && shownRows_ > 0) Q_EMIT dataChanged(index(0, column), index(shownRows_ - 1, column));
}

JobDetails::OriginalCell JobTableModel::originalCell(const EncodeJob& job) const {
    // With no reader set, or for a job whose source is not Photos, the library is not asked and
    // nothing is cached.
    if (!readOriginalPlace_ || !job.source.isPhotos()) return JobDetails::originalCell(job, std::nullopt);
    auto known = originalPlaces_.find(job.id);
    if (known == originalPlaces_.end()) {
        const auto place = readOriginalPlace_(job);
        // Without an answer the library could not be asked: ask again next time rather than hold the record's.
        if (!place) return JobDetails::originalCell(job, std::nullopt);
        // Held by job id, not by row, so the answer stays good when other jobs come or go and the
        // rows shift.
        known = originalPlaces_.emplace(job.id, *place).first;
    }
    return JobDetails::originalCell(job, known->second);
}

// Gives -1 when the scope does not show the column; callers must check for it before building an
// index.
int JobTableModel::columnOf(Column column) const {
    const auto found = std::find(columns_.begin(), columns_.end(), column);
    return found == columns_.end() ? -1 : int(found - columns_.begin());
}

int JobTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }
int JobTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QString JobTableModel::title(Column column) {
    switch (column) {
    case Column::name: return tr("Name");
    case Column::quality: return tr("Quality");
    case Column::size: return tr("Size");
    case Column::status: return tr("Status");
    case Column::original: return tr("Original");
    case Column::compressed: return tr("Compressed");
    case Column::saved: return tr("Saved");
    case Column::finished: return tr("Finished");
    case Column::why: return tr("Why");
    case Column::originalInLibrary: return tr("Original in the Library");
    }
    return {};
}

QVariant JobTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const Column column = columns_[std::size_t(section)];
    if (role == Qt::DisplayRole) {
        if (column == Column::finished && source_.scope() == JobListSource::Scope::keptAsIs) return tr("Date");
        return title(column);
    }
    if (role == Qt::TextAlignmentRole) {
        // Size is set right only in the kept as is list; in the queue it stays left. Cells use the
        // same rule, because data() asks here for its alignment.
        const bool trailing = column == Column::original || column == Column::compressed || column == Column::saved ||
                              (column == Column::size && source_.scope() == JobListSource::Scope::keptAsIs);
        return QVariant::fromValue(Qt::Alignment((trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    return {};
}

std::string JobTableModel::text(const EncodeJob& job, Column column) const {
    const JobRow row{&job};
    switch (column) {
    case Column::name: return row.name();
    case Column::quality: return row.qualityTitle();
    case Column::size: return Format::bytes(sizeOf(job));
    case Column::status: return row.statusTitle();
    case Column::original: return Format::bytes(row.original());
    case Column::compressed: return Format::bytes(row.compressed());
    case Column::saved: return savedCell(job);
    case Column::finished: return Format::shortDateTime(job.run.finishedAt);
    // The kept as is list shows the short reason in the cell; the tooltip in data() gives the full
    // one for either list.
    case Column::why: return source_.scope() == JobListSource::Scope::keptAsIs ? row.shortReason() : row.reason();
    case Column::originalInLibrary: return originalCell(job).text;
    }
    return {};
}

std::int64_t JobTableModel::sizeOf(const EncodeJob& job) const {
    return source_.scope() == JobListSource::Scope::queue ? job.snapshot.sizeBytes : JobRow{&job}.original();
}

// Takes list rows, not the rows of a sorted view. Figures are compared as numbers, so 900 kB comes
// before 1.2 MB although its text would sort after it; columns without a case of their own compare
// by text key.
bool JobTableModel::sortsBefore(int a, int b, int column) const {
    if (column < 0 || column >= columnCount()) return false;
    const EncodeJob &leftJob = source_.job(a), &rightJob = source_.job(b);
    const JobRow left{&leftJob}, right{&rightJob};
    switch (columns_[std::size_t(column)]) {
    case Column::size: return sizeOf(leftJob) < sizeOf(rightJob);
    case Column::original: return left.original() < right.original();
    case Column::compressed: return left.compressed() < right.compressed();
    case Column::saved: return left.saved() < right.saved();
    case Column::finished: return left.finished() < right.finished();
    default: return sortKey(a, column) < sortKey(b, column);
    }
}

const std::string& JobTableModel::sortKey(int row, int column) const {
    // Keys are held for one column at a time. Sorting by another column drops them all, so a key
    // is never compared with one made from a different column's text.
    if (column != keyedColumn_) {
        sortKeys_.clear();
        keyedColumn_ = column;
    }
    if (sortKeys_.size() <= std::size_t(row)) sortKeys_.resize(std::max<std::size_t>(std::size_t(row) + 1, std::size_t(shownRows_)));
    auto& key = sortKeys_[std::size_t(row)];
    if (!key) key = JobRow::sortKeyOf(text(source_.job(row), columns_[std::size_t(column)]));
    return *key;
}

void JobTableModel::forgetSortKeys() {
    sortKeys_.clear();
    // No real column is -1, so the next sortKey call starts a fresh set.
    keyedColumn_ = -1;
}

const EncodeJob* JobTableModel::job(const QModelIndex& given) const {
    QModelIndex index = given;
    // Proxies can be stacked, so the index is mapped down one layer at a time until it belongs to
    // this model. A foreign model that is not a proxy ends the search with no job.
    while (index.isValid() && index.model() != this) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model());
        if (!proxy) return nullptr;
        index = proxy->mapToSource(index);
    }
    // Checked against the announced rows, not the source's count: with 10 rows announced and 13
    // already in the source, row 11 still gives no job.
    if (!index.isValid() || index.row() >= shownRows_) return nullptr;
    return &source_.job(index.row());
}

QVariant JobTableModel::data(const QModelIndex& index, int role) const {
    // An invalid index has column -1 and passes this test; the job lookup below then turns it away
    // before the column is used.
    if (index.column() >= columnCount()) return {};
    const EncodeJob* shown = this->job(index);
    if (!shown) return {};
    const EncodeJob& job = *shown;
    const Column column = columns_[std::size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole: return qs(text(job, column));
    case IdRole: return qs(job.id);
    // A job that is not running gives an empty value instead of its last progress, so a delegate
    // can tell the two apart.
    case ProgressRole: return job.run.status == JobStatus::running ? QVariant(job.run.progress) : QVariant();
    case StageRole: return qs(job.run.stage);
    case NoteRole:
        // The note goes away while the job runs again and comes back if it stops with
        // wasInterrupted still set.
        if (job.run.status != JobStatus::running && job.run.wasInterrupted)
            return interruptedNote();
        return {};
    case Qt::ToolTipRole:
        if (column == Column::why) return qs(JobRow{&job}.reason());
        if (column == Column::originalInLibrary) return qs(originalCell(job).help);
        if (column == Column::quality)
            return tr("Quality of this job, fixed when it was added to the queue. Changing the quality in the browser "
                      "later does not change it.");
        if (column == Column::name && !job.result.warnings.empty())
            return job.result.warnings.size() == 1 ? tr("1 note \u2014 select the row to read it")
                                                   : tr("%1 notes \u2014 select the row to read them").arg(job.result.warnings.size());
        return {};
    case Qt::TextAlignmentRole: return headerData(index.column(), Qt::Horizontal, role);
    case Qt::ForegroundRole: {
        const QPalette palette = QApplication::palette();
        if (column == Column::saved) return Brand::color(SystemColor::green, palette);
        // The library column is muted only while canDeleteOriginal() is false; otherwise it falls
        // through to the view's default text color.
        if (column == Column::why || column == Column::finished || column == Column::original ||
            (column == Column::size) || (column == Column::originalInLibrary && !job.canDeleteOriginal()))
            return labelColor(palette, LabelTier::secondary);
        if (column == Column::status && job.run.status == JobStatus::failed) return Brand::color(SystemColor::red, palette);
        return {};
    }
    default: return {};
    }
}

Qt::ItemFlags JobTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (source_.scope() != JobListSource::Scope::queue) return flags;
    // Rows can be dragged but do not accept drops themselves. Only the invalid root index does,
    // which makes views offer the gaps between rows as targets.
    if (index.isValid()) return flags | Qt::ItemIsDragEnabled;
    return flags | Qt::ItemIsDropEnabled;
}

QStringList JobTableModel::mimeTypes() const { return {idsMime}; }

QMimeData* JobTableModel::mimeData(const QModelIndexList& indexes) const {
    QStringList ids;
    for (const auto& index : indexes) {
        const QString id = data(index, IdRole).toString();
        // A selected row comes with one index per selected cell, so the same id turns up several
        // times and is taken once.
        if (!ids.contains(id)) ids << id;
    }
    auto* mime = new QMimeData;
    mime->setData(idsMime, ids.join('\n').toUtf8());
    return mime;
}

bool JobTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int, const QModelIndex&) const {
    return source_.scope() == JobListSource::Scope::queue && action == Qt::MoveAction && data && data->hasFormat(idsMime);
}

bool JobTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, 0, parent)) return false;
    // A drop onto a row comes as row -1 with that row as parent, and counts as a drop in front of
    // it: onto row 4 means before the job now at row 4.
    if (row < 0 && parent.isValid()) row = parent.row();
    // A set, so the order in which the ids were dragged is not passed on to the move.
    std::set<std::string> ids;
    for (const auto& id : QString::fromUtf8(data->data(idsMime)).split('\n', Qt::SkipEmptyParts)) ids.insert(id.toStdString());
    // The target is named by id: a job that leaves the list during the drag shifts no offsets.
    std::optional<std::string> before;
    // A drop below the last row, or on the empty area with row -1, leaves the target unset.
    if (row >= 0 && row < source_.count()) before = source_.id(row);
    source_.model().move(ids, before);
    return false; // the queue's change set updates the rows; the view removes nothing itself
}

} // namespace shrinkwell
