#include "shell/QuitGuard.h"

#include "appmodel/jobs/JobsModel.h"
#include "appmodel/jobs/QueueTexts.h"
#include "model/media/Format.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

namespace shrinkwell::QuitGuard {

namespace {

// The Quit button of the question open now, if one is.
QPointer<QPushButton> openQuit;

} // namespace

std::optional<std::string> inProgress(const JobsModel& jobs) {
    std::string running = QueueTexts::inProgress(jobs.state());
    if (running.empty()) return std::nullopt;
    return running;
}

bool confirm(QWidget* parent, const JobsModel& jobs) {
    QMessageBox alert(QMessageBox::Warning, QObject::tr("Encoding is in progress"),
                      QObject::tr("Encoding is in progress"), QMessageBox::NoButton, parent);
    alert.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QPushButton* keep = alert.addButton(QObject::tr("Keep Encoding"), QMessageBox::RejectRole);
    QPushButton* quit = alert.addButton(QObject::tr("Quit"), QMessageBox::DestructiveRole);
    alert.setDefaultButton(keep);
    alert.setEscapeButton(keep);
    // The key that asked to quit, pressed again, reaches the quit command wherever the question stands
    // (over the main window or over a window of its own such as Preferences), and that answers it
    // through answerQuit(). A shortcut of the question's own would compete with the command's key
    // wherever the question leaves the main window free, and then neither would act.
    openQuit = quit;
    const QScopeGuard closed([] { openQuit.clear(); });
    // A job that ends, or another that starts, while the question waits changes what would start over.
    auto follow = [&alert, &jobs, quit] {
        const auto running = inProgress(jobs);
        if (!running) {
            // Nothing would start over any more: the quit asked for loses no work.
            QMetaObject::invokeMethod(quit, &QPushButton::click, Qt::QueuedConnection);
            return;
        }
        alert.setInformativeText(QObject::tr("If you quit now, %1 will start over the next time you open Pressbloom.")
                                     .arg(QString::fromStdString(*running)));
    };
    follow();
    const Connection listChanged = jobs.jobsChanged.connect([&follow](const JobListChange& change) {
        if (JobsModel::altersFigures(change)) follow();
    });
    const Connection stateChanged = jobs.stateChanged.connect(follow);
    alert.exec();
    return alert.clickedButton() == quit;
}

bool answerQuit() {
    if (!openQuit) return false;
    openQuit->click();
    return true;
}

std::optional<std::string> making(const JobsModel& jobs) {
    const QueueTexts::State state = jobs.state();
    if (!state.hasCurrentJob) return std::nullopt;
    if (state.running <= 1) return "the copy of " + state.currentName;
    return "the copies of " + Format::localeNumber(state.running) + (state.currentIsPhoto ? " photos" : " files");
}

std::string unfinishedAtQuit(const std::optional<std::string>& making, bool measuringPhotos) {
    const std::string ended = "Pressbloom ended before it had stopped ";
    const std::string measuringGoesOn = "the measuring goes on from its last sample at the next launch.";
    if (!making && !measuringPhotos) return "Pressbloom ended before its background work had stopped; nothing is lost.";
    if (!making) return ended + "measuring photo sizes; " + measuringGoesOn;
    const bool several = making->starts_with("the copies");
    const std::string startsOver = several ? "the copies start over" : "the copy starts over";
    if (measuringPhotos)
        return ended + "making " + *making + " and measuring photo sizes; " + startsOver + " and " + measuringGoesOn;
    return ended + "making " + *making + "; " + startsOver + " at the next launch.";
}

} // namespace shrinkwell::QuitGuard
