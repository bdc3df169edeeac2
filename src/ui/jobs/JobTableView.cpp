#include "ui/jobs/JobTableView.h"

#include "ui/jobs/JobItemDelegate.h"
#include "ui/jobs/JobSortProxy.h"

#include "appmodel/jobs/JobRow.h"
#include "model/media/Format.h"
#include "ui/kit/NameColumn.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SpacedHeader.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>

#include <ctime>
#include <utility>

namespace shrinkwell {

namespace {

// The rows' header of a table whose rows are all one height and never hidden: it follows the row
// count by adding or dropping sections at the end. Qt's own header walks every row at each row
// inserted or removed to carry hidden rows along, so a finished job leaving a queue of 100,000
// cost in proportion to the queue. Where Qt no longer lets that walk be taken over, its own
// handling stays and this one finds nothing left to do.
class UniformRowHeader final : public QHeaderView {
public:
    explicit UniformRowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

    void setModel(QAbstractItemModel* model) override {
        if (model == this->model()) return;
        for (const auto& connection : following_) disconnect(connection);
        following_.clear();
        QHeaderView::setModel(model);
        if (!model) return;
        disconnect(model, SIGNAL(rowsInserted(QModelIndex,int,int)), this, SLOT(sectionsInserted(QModelIndex,int,int)));
        disconnect(model, SIGNAL(rowsRemoved(QModelIndex,int,int)), this, SLOT(_q_sectionsRemoved(QModelIndex,int,int)));
        for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            following_.push_back(connect(model, signal, this, [this](const QModelIndex& parent) {
                if (!parent.isValid()) followRowCount();
            }));
    }

private:
    // Sections come and go at the end only; the two-ended form leaves hidden sections alone, which
    // the one without ends walks every section for.
    void followRowCount() {
        const int rows = model()->rowCount(rootIndex());
        const int sections = count();
        if (rows == sections) return;
        if (rows == 0 || sections == 0) initializeSections();
        else initializeSections(std::min(rows, sections), rows - 1);
    }

    std::vector<QMetaObject::Connection> following_;
};

using FigureColumn = JobTableModel::Column;

// The figure a size column shows for `job`: the queue's the size the job was queued with.
std::int64_t figureOf(FigureColumn kind, const EncodeJob& job, JobListSource::Scope scope) {
    const JobRow row{&job};
    switch (kind) {
    case FigureColumn::size: return scope == JobListSource::Scope::queue ? job.snapshot.sizeBytes : row.original();
    case FigureColumn::original: return row.original();
    case FigureColumn::compressed: return row.compressed();
    case FigureColumn::saved: return job.savedBytes().value_or(0);
    default: return 0;
    }
}

// Texts as wide as any a figure column shows: a size up to the `largest` the column has, a date in
// every month, each state of an original in the library. Measured instead of the rows, so fitting
// costs the same however long the list.
QStringList widestFiguresOf(FigureColumn kind, std::int64_t largest) {
    QStringList texts;
    switch (kind) {
    case FigureColumn::size:
    case FigureColumn::original:
    case FigureColumn::compressed:
    case FigureColumn::saved:
        // A figure is no wider than a run of 8s as long as its own (digits are equally wide), in
        // every unit up to the largest's, and at least a KB figure.
        for (std::int64_t eights = 888'888;; eights = eights * 10 + 8) {
            if (kind == FigureColumn::saved) texts << qs(Format::byteCount(eights) + " \u00b7 100%");
            else texts << qs(Format::bytes(eights)) << qs(Format::byteCount(eights));
            if (eights >= largest || eights > 100'000'000'000'000'000) break;
        }
        break;
    case FigureColumn::finished:
        for (int month = 0; month < 12; ++month)
            for (const int hour : {10, 22}) {
                std::tm day{.tm_sec = 0, .tm_min = 58, .tm_hour = hour, .tm_mday = 28, .tm_mon = month, .tm_year = 126};
                texts << qs(Format::shortDateTime(Clock::from_time_t(timegm(&day))));
            }
        break;
    case FigureColumn::originalInLibrary: texts = JobTableModel::originalInLibraryTexts(); break;
    default: break;
    }
    return texts;
}

// The least width the completed table gives a figure column, however small the figures it has.
int leastWidth(JobListSource::Scope scope, FigureColumn kind) {
    if (scope != JobListSource::Scope::completed) return 0;
    switch (kind) {
    case FigureColumn::quality: return 80;
    case FigureColumn::original: return 70;
    case FigureColumn::compressed: return 80;
    case FigureColumn::saved: return 110;
    case FigureColumn::finished: return 90;
    case FigureColumn::originalInLibrary: return 120;
    default: return 0;
    }
}

} // namespace

JobTableView::JobTableView(JobTableModel& model, JobCommands& commands, ThumbnailSource* thumbnails, QWidget* parent)
    : QTableView(parent), model_(model), commands_(commands) {
    const bool isQueue = model.source().scope() == JobListSource::Scope::queue;
    setVerticalHeader(new UniformRowHeader(this));
    setHorizontalHeader(new SpacedHeader(this));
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
        setModel(proxy_);
        setSortingEnabled(true);
        const int finished = model.columnOf(JobTableModel::Column::finished);
        sortByColumn(finished, Qt::DescendingOrder);
        // The sorted column's title makes room for its arrow, the one sorted before gives it back.
        connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] { fitFigureColumns(); });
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
            horizontalHeader()->setSectionResizeMode(column, kind == C::why ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
    noteFigures(0, model.source().count() - 1);
    fitFigureColumns();
    // Figures widen their columns as larger ones arrive; a list read anew is measured anew.
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { fitFigures(first, last); });
    connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        // A whole column of originals' places read again holds no size.
        const bool placesOnly = from.column() == to.column() &&
                                model_.columns()[std::size_t(from.column())] == FigureColumn::originalInLibrary;
        if (!placesOnly) fitFigures(from.row(), to.row());
    });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        largest_.clear();
        longestName_.clear();
        fitFigures(0, model_.source().count() - 1);
    });

    // A row coming or going lays the table out after a wait of its own, and that layout repaints the
    // whole table again after the repaint the change asked for. Posting it is no cure: a repaint asked
    // for before the change (a running job's progress) runs ahead of anything the change posts. Laid
    // out at once, within the change, the table repaints once.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this->model(), signal, this, [this] { executeDelayedItemsLayout(); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { readSelection(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { listChanged(); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { listChanged(); });
    if (isQueue) {
        // A job that leaves the queue takes its stage along: the running jobs' next reports say theirs
        // again, and a list read anew says them all.
        connect(&model, &QAbstractItemModel::modelReset, this, [this] {
            stages_.clear();
            fitStages(0, model_.source().count() - 1);
            fitNameColumn();
        });
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] {
            stages_.clear();
            fitNameColumn();
        });
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) { fitStages(from.row(), to.row()); });
        fitStages(0, model.source().count() - 1);
    }
}

std::string JobTableView::idAt(int viewRow) const {
    return model()->index(viewRow, 0).data(JobTableModel::IdRole).toString().toStdString();
}

int JobTableView::listRowAt(int viewRow) const {
    const QModelIndex index = model()->index(viewRow, 0);
    if (!index.isValid()) return -1;
    return proxy_ ? proxy_->mapToSource(index).row() : index.row();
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
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !selected_.empty()) {
        selectionModel()->clearSelection();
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

void JobTableView::fitFigureColumns() {
    // The item delegate's text margins on both sides, and some air before the next column.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 12;
    const QFontMetrics metrics = fontMetrics();
    for (int column = 0; column < int(model_.columns().size()); ++column) {
        const FigureColumn kind = model_.columns()[std::size_t(column)];
        const QStringList texts = widestFiguresOf(kind, largest_[kind]);
        if (texts.isEmpty()) continue;
        int width = std::max(leastWidth(model_.source().scope(), kind), horizontalHeader()->sectionSizeHint(column));
        for (const auto& text : texts) width = std::max(width, metrics.horizontalAdvance(text) + margins);
        setColumnWidth(column, width);
    }
    // Every quality chip the program can show whole, however large the font.
    if (const int quality = model_.columnOf(JobTableModel::Column::quality); quality >= 0) {
        int width = std::max(leastWidth(model_.source().scope(), FigureColumn::quality), horizontalHeader()->sectionSizeHint(quality));
        for (const auto& title : EncodeJob::qualityTitles()) width = std::max(width, JobItemDelegate::qualityCellWidth(qs(title)));
        setColumnWidth(quality, width);
    }
    // Every state's label whole, as the queue's rows never shorten it.
    if (const int status = model_.columnOf(JobTableModel::Column::status); status >= 0)
        setColumnWidth(status, std::max({110, horizontalHeader()->sectionSizeHint(status), JobItemDelegate::statusCellWidth(font())}));
    fitNameColumn();
}

bool JobTableView::noteFigures(int first, int last) {
    bool grew = false;
    const auto scope = model_.source().scope();
    for (int row = std::max(first, 0); row <= last && row < model_.source().count(); ++row) {
        const EncodeJob& job = model_.source().job(row);
        for (const FigureColumn kind : model_.columns()) {
            const std::int64_t figure = figureOf(kind, job, scope);
            if (figure <= largest_[kind]) continue;
            largest_[kind] = figure;
            grew = true;
        }
        // Bytes stand in for letters: only a longer name is measured in letters.
        const std::string& name = JobRow{&job}.name();
        if (name.size() > longestName_.size() && qs(longestName_).size() < NameColumn::wholeLetters) {
            longestName_ = name;
            grew = true;
        }
    }
    return grew;
}

void JobTableView::fitFigures(int first, int last) {
    if (noteFigures(first, last)) fitFigureColumns();
}

void JobTableView::fitStages(int first, int last) {
    bool changed = false;
    for (int row = std::max(first, 0); row <= last && row < model_.source().count(); ++row) {
        const EncodeJob& job = model_.source().job(row);
        if (job.run.status == JobStatus::running && !job.run.stage.empty()) {
            QString& shown = stages_[job.id];
            const QString stage = qs(job.run.stage);
            changed |= shown != stage;
            shown = stage;
        } else {
            changed |= stages_.erase(job.id) > 0;
        }
    }
    if (changed) fitNameColumn();
}

void JobTableView::fitNameColumn() {
    const int name = model_.columnOf(JobTableModel::Column::name);
    if (name < 0 || horizontalHeader()->sectionResizeMode(name) == QHeaderView::Stretch ||
        model_.columnOf(JobTableModel::Column::why) >= 0)
        return;
    int others = 0;
    for (int column = 0; column < int(model_.columns().size()); ++column)
        if (column != name) others += columnWidth(column);
    // Room for the picture, a dozen letters of a camera's name (capitals are wide) and a notes mark;
    // in the queue for a running job's stage or the interruption note whole below the name. Below
    // that the table scrolls sideways instead.
    const auto scope = model_.source().scope();
    int least = std::max(JobItemDelegate::nameCellWidth(font(), scope, NameColumn::leastName()),
                         JobItemDelegate::nameCellWidth(font(), scope, qs(longestName_).left(NameColumn::wholeLetters)));
    if (scope == JobListSource::Scope::queue) {
        // The longest of the jobs' own step names: a longer report (a sentence on why the encoder
        // changed) is shortened at its end rather than pushing the figures out of view.
        const int longestStage = JobItemDelegate::stageCellWidth(font(), QStringLiteral("Copying the photo and its edits from the library"));
        least = std::max({least, JobItemDelegate::stageCellWidth(font(), QStringLiteral("Compressing to HEIC")),
                          JobItemDelegate::nameCellWidth(font(), scope, JobTableModel::interruptedNote())});
        for (const auto& [id, stage] : stages_)
            least = std::max(least, std::min(JobItemDelegate::stageCellWidth(font(), stage), longestStage));
    }
    setColumnWidth(name, std::max(least, viewport()->width() - others));
}

void JobTableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    if (!topLeft.isValid() || topLeft.row() != bottomRight.row() || topLeft.parent() != bottomRight.parent())
        return QTableView::dataChanged(topLeft, bottomRight, roles);
    // Cell by cell: each repaints its own rectangle and tells assistive tools of itself alone.
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
        const QModelIndex cell = topLeft.siblingAtColumn(column);
        QTableView::dataChanged(cell, cell, roles);
    }
}

bool JobTableView::viewportEvent(QEvent* event) {
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize) fitNameColumn();
    return handled;
}

void JobTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitFigureColumns();
}

void JobTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && onOpen) onOpen(idAt(index.row()));
    else QTableView::mouseDoubleClickEvent(event);
}

} // namespace shrinkwell
