#pragma once
// The inspector column of the job screens: for the jobs selected there, what happened and what can
// still be done. One job: its picture, name, state, problem, result, notes and details; several:
// their count and combined result; a footer of actions below. Follows the section's selection and
// the queue live.
#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "ui/jobs/JobCommands.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace shrinkwell {

class RowProgressBar;
class StatusLabel;
class ThumbnailSource;

class JobInspector final : public QWidget {
    Q_OBJECT
public:
    JobInspector(SidebarSection section, const UiContext& context, WindowState& window, ThumbnailSource* thumbnails = nullptr,
                 QWidget* parent = nullptr);
    ~JobInspector() override;

    // The texts shown now, for tests: every label and button caption in order.
    QStringList texts() const;
    // Builds the content again from the selection and the queue.
    void rebuild();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* emptyView();
    QWidget* single(const EncodeJob& job);
    QWidget* many(const std::vector<EncodeJob>& jobs);
    QWidget* footer(const std::vector<EncodeJob>& jobs, const std::set<std::string>& ids);
    void perform(int action, const std::set<std::string>& ids, const std::vector<EncodeJob>& jobs);
    void scheduleRebuild();
    void showProgress(const EncodeJob& job);

    SidebarSection section_;
    const UiContext& context_;
    WindowState& window_;
    ThumbnailSource* thumbnails_;
    JobCommands commands_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    bool rebuildScheduled_ = false;
    // The running job's pieces that progress ticks update in place.
    QPointer<RowProgressBar> progress_;
    QPointer<StatusLabel> status_;
    QPointer<QLabel> stage_;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
