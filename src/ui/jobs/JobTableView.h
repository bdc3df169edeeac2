#pragma once
// The table of a job screen: multiple selection kept as job ids (so it survives sorting and list
// changes, and ids of jobs that left the list drop out), the context menu of the job actions,
// Delete and Backspace to remove, and dragging rows to reorder on the Queue screen.
#include "ui/jobs/JobCommands.h"
#include "ui/jobs/JobTableModel.h"

#include <QSortFilterProxyModel>
#include <QTableView>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace shrinkwell {

class ThumbnailSource;

class JobTableView final : public QTableView {
    Q_OBJECT
public:
    using Selection = std::set<std::string>;

    // A sortable table for the finished lists (newest first); the queue keeps its order and drags.
    // Rows show their jobs' pictures from `thumbnails` (none: placeholders).
    JobTableView(JobTableModel& model, JobCommands& commands, ThumbnailSource* thumbnails = nullptr, QWidget* parent = nullptr);

    const Selection& selection() const { return selected_; }
    // From the host: no selectionChanged.
    void setSelection(Selection selection);
    JobTableModel& jobModel() const { return model_; }
    int rowOfId(const std::string& id) const; // in view order; -1 when not shown
    int listRowAt(int viewRow) const;          // the list's row shown there; -1 when none is

    std::function<void(const std::string& id)> onOpen; // double-click

Q_SIGNALS:
    void selectionChanged(const std::set<std::string>& selection);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Qt repaints the whole viewport for a change of more than one cell; a job's change is one row,
    // and a full repaint of a long table after each progress tick or finished job holds the window.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;

private:
    // Sizes and savings get the width of the widest text a figure up to the largest shown can have,
    // dates that of the widest date, in the present font: a larger font never cuts a figure.
    void fitFigureColumns();
    // The Completed table's name takes the room the figures leave, so at the usual window size
    // every figure is in view without scrolling sideways; it keeps the list's longest name whole
    // (up to a score of letters) and a narrower pane scrolls sideways instead.
    void fitNameColumn();
    // The figures of the rows `first` to `last` raise the largest each column shows (true when one
    // grew); fitFigures refits the columns when one did.
    bool noteFigures(int first, int last);
    void fitFigures(int first, int last);
    // A running job's stage in the rows `first` to `last` widens the queue's name cell when it needs more.
    void fitStages(int first, int last);
    void applySelection();
    void readSelection();
    void listChanged();
    std::string idAt(int viewRow) const;

    JobTableModel& model_;
    JobCommands& commands_;
    QSortFilterProxyModel* proxy_ = nullptr;
    std::map<JobTableModel::Column, std::int64_t> largest_; // the largest figure each column has shown
    std::string longestName_; // the longest name the list has shown, up to NameColumn::wholeLetters
    std::map<std::string, QString> stages_; // the queue's running jobs' stages by id, which the name cell holds
    Selection selected_;
    bool applying_ = false;
};

} // namespace shrinkwell
