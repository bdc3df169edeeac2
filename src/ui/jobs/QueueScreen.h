#pragma once
// The Queue section: the header with the run controls above the waiting, running and cancelled
// jobs in the order the queue takes them; rows are reordered by dragging, removed with Delete and
// acted on through the job menu. An empty queue leads to the Photos section.
#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "ui/jobs/JobCommands.h"

#include <QWidget>

#include <memory>

class QStackedLayout;

namespace shrinkwell {

class ThumbnailSource;

class EmptyState;
class JobListSource;
class JobTableModel;
class JobTableView;
class QueueHeader;

class QueueScreen final : public QWidget {
    Q_OBJECT
public:
    // Rows show their jobs' pictures from `thumbnails` (none: placeholders).
    QueueScreen(const UiContext& context, WindowState& window, ThumbnailSource* thumbnails = nullptr, QWidget* parent = nullptr);
    ~QueueScreen() override;

    QueueHeader* header() const { return header_; }
    JobTableView* table() const { return table_; }
    EmptyState* emptyState() const { return empty_; }
    bool showsEmptyState() const;
    // The queue file is still being read: the place of the empty state says so instead.
    bool showsReading() const;
    // "clip.mov · 3 waiting": the window shows it beside the section title.
    QString subtitle() const;

Q_SIGNALS:
    void subtitleChanged(const QString& subtitle);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void listChanged();
    // Start framed as the default (the queue paused with jobs waiting) takes the focus its frame
    // shows, so Space and Enter reach it as the frame says.
    void focusOfferedStart();
    bool offersStart() const;
    void publishSubtitle();

    const UiContext& context_;
    WindowState& window_;
    JobCommands commands_;
    JobListSource* source_;
    JobTableModel* model_;
    QueueHeader* header_;
    JobTableView* table_;
    EmptyState* empty_;
    EmptyState* reading_;
    QStackedLayout* stack_;
    QString subtitle_;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
