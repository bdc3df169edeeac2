#include "shell/QuitGuard.h"

#include "appmodel/jobs/JobsModel.h"

#include <QMessageBox>
#include <QPushButton>

namespace shrinkwell::QuitGuard {

std::optional<std::string> encodingFilename(const JobsModel& jobs) {
    if (auto current = jobs.currentJob()) return current->snapshot.filename;
    return std::nullopt;
}

bool confirm(QWidget* parent, const std::string& filename) {
    QMessageBox alert(QMessageBox::Warning, QObject::tr("Encoding is in progress"),
                      QObject::tr("Encoding is in progress"), QMessageBox::NoButton, parent);
    alert.setInformativeText(QObject::tr("If you quit now, %1 will start over the next time you open Pressbloom.")
                                 .arg(QString::fromStdString(filename)));
    alert.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QPushButton* keep = alert.addButton(QObject::tr("Keep Encoding"), QMessageBox::RejectRole);
    QPushButton* quit = alert.addButton(QObject::tr("Quit"), QMessageBox::DestructiveRole);
    alert.setDefaultButton(keep);
    alert.setEscapeButton(keep);
    alert.exec();
    return alert.clickedButton() == quit;
}

} // namespace shrinkwell::QuitGuard
