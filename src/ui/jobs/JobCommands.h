#pragma once
// What the job screens and the job inspector do with chosen jobs: the context menu, removing with a
// warning where originals could still leave the library, showing results, and asking before many
// files are opened or shown at once.
#include "app/UiContext.h"
#include "appmodel/jobs/JobActions.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <set>
#include <string>

class QMenu;

namespace shrinkwell {

class JobCommands {
public:
    JobCommands(const UiContext& context, QWidget* parent);

    // Set by the Completed screen: its confirmation before originals move.
    std::function<void(const std::set<std::string>&)> moveOriginals;

    // The context menu of the selected jobs; null when it would be empty.
    QMenu* menu(const std::set<std::string>& ids, QWidget* parent);
    void run(const JobAction& action);
    // Removes the jobs, after a warning when some of their originals could still leave the library.
    void remove(const std::set<std::string>& ids);
    // Opens a finished job's copy in a preview window; nothing when the copy is gone.
    void showResult(const EncodeJob& job);
    void showOriginal(const EncodeJob& job);

    // A window-modal question with Cancel as the default; true when `confirm` was chosen.
    static bool ask(QWidget* parent, const QString& title, const QString& message, const QString& confirm,
                    bool destructive = true);
    // Above this many files or folders, opening or showing them asks first.
    static constexpr int askAbove = 5;

private:
    void openFiles(const std::vector<std::string>& paths);
    void showFiles(const std::vector<std::string>& paths);

    const UiContext& context_;
    QPointer<QWidget> parent_;
};

} // namespace shrinkwell
