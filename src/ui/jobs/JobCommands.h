#pragma once
// What the job screens and the job inspector do with chosen jobs: the context menu, removing with a
// warning where originals could still leave the library, showing results, and asking before many
// files are opened or shown at once.
#include "ui/base/UiContext.h"
#include "appmodel/jobs/JobActions.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <set>
#include <string>

class QMenu;

namespace shrinkwell {
class ViewerModel;
}

namespace shrinkwell {

class JobCommands {
public:
    // `viewer`: the window's in-window viewer, which shows results in place of a preview window.
    JobCommands(const UiContext& context, QWidget* parent, ViewerModel* viewer = nullptr);

    // Set by the Completed screen: its confirmation before originals move.
    std::function<void(const std::set<std::string>&)> moveOriginals;

    // The context menu of the selected jobs; null when it would be empty.
    QMenu* menu(const std::set<std::string>& ids, QWidget* parent);
    void run(const JobAction& action);
    // Removes the jobs, after a warning when some of their originals could still leave the library.
    void remove(const std::set<std::string>& ids);
    // Shows a finished job's copy beside its original in the window's viewer; without one, opens the
    // copy in a preview window (nothing when the copy is gone).
    void showResult(const EncodeJob& job);
    void showOriginal(const EncodeJob& job);

    // Whether the confirming button is shown as one that destroys something.
    enum class Confirm : bool { plain, destructive };
    // A window-modal question with Cancel as the default; true when `confirm` was chosen.
    static bool ask(QWidget* parent, const QString& title, const QString& message, const QString& confirm,
                    Confirm kind = Confirm::destructive);
    // Above this many files or folders, opening or showing them asks first.
    static constexpr int askAbove = 5;

private:
    void openFiles(const std::vector<std::string>& paths);
    void showFiles(const std::vector<std::string>& paths);

    const UiContext& context_;
    QPointer<QWidget> parent_;
    QPointer<ViewerModel> viewer_;
};

} // namespace shrinkwell
