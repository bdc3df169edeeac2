/*
 * Turns a set of chosen jobs into a context menu and carries out what is picked from it. Removal
 * is handled here, behind a question when the model has a warning; the other commands go to the
 * jobs model together with callbacks into this object for showing and opening files. Results and
 * originals go to the window's viewer when it has a model, otherwise to a preview window. Menus
 * and callbacks hold a bare this, so the object must outlive them.
 */
#include "ui/jobs/JobCommands.h"

#include "ui/base/ViewerModel.h"
#include "ui/base/WindowRegistry.h"
#include "appmodel/jobs/JobResults.h"
#include "appmodel/jobs/JobsModel.h"
#include "ui/kit/FileActions.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace shrinkwell {

JobCommands::JobCommands(const UiContext& context, QWidget* parent, ViewerModel* viewer)
    : context_(context), parent_(parent), viewer_(viewer) {}

bool JobCommands::ask(QWidget* parent, const QString& title, const QString& message, const QString& confirm,
                      Confirm kind) {
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box.setInformativeText(message);
    box.setWindowModality(Qt::WindowModal);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    QPushButton* yes = box.addButton(confirm, kind == Confirm::destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    // Return, Escape and closing the box all answer Cancel, so confirming takes a deliberate
    // choice.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

QMenu* JobCommands::menu(const std::set<std::string>& ids, QWidget* parent) {
    // The list is told whether a moveOriginals handler exists at this moment; one set later does
    // not change a menu already built.
    const auto actions = JobActions::list(ids, context_.jobs->jobs(), static_cast<bool>(moveOriginals));
    if (actions.empty()) return nullptr;
    auto* menu = new QMenu(parent);
    // The menu frees itself when closed, so the caller must not keep using it afterwards.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& action : actions) {
        if (action.isDivider) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(QString::fromStdString(action.title));
        item->setEnabled(!action.isDisabled);
        QObject::connect(item, &QAction::triggered, menu, [this, action] { run(action); });
    }
    return menu;
}

void JobCommands::run(const JobAction& action) {
    // Removal does not go through perform, because it may have to ask its question over parent_
    // first.
    if (action.command == JobAction::Command::remove) return remove(action.ids);
    JobActions::Services services;
    services.moveOriginals = moveOriginals;
    services.preview = [this](const EncodeJob& job) { showResult(job); };
    services.showFiles = [this](const std::vector<std::string>& paths) { showFiles(paths); };
    services.openFiles = [this](const std::vector<std::string>& paths) { openFiles(paths); };
    context_.jobs->perform(action, std::move(services));
}

void JobCommands::remove(const std::set<std::string>& ids) {
    const std::string warning = context_.jobs->removalWarning(ids);
    if (!warning.empty() && !ask(parent_, QObject::tr("Remove these jobs from the list?"), QString::fromStdString(warning),
                                 QObject::tr("Remove from List")))
        return;
    context_.jobs->remove(ids);
}

void JobCommands::showResult(const EncodeJob& job) {
    // The guarded pointer turns null when the viewer is destroyed, and a viewer without a model
    // counts as absent.
    if (viewer_ && viewer_->model()) return viewer_->openResult(job);
    if (!context_.windows) return;
    const JobResultCopy copy = JobResults::copyOf(job);
    if (const auto* file = std::get_if<JobResultCopy::File>(&copy.value))
        context_.windows->previews.open(MediaSource::file(file->path));
    else if (const auto* photos = std::get_if<JobResultCopy::Photos>(&copy.value))
        context_.windows->previews.open(MediaSource::photos(photos->identifier));
}

void JobCommands::showOriginal(const EncodeJob& job) {
    if (viewer_ && viewer_->model()) return viewer_->showPreview(job.source);
    if (context_.windows) context_.windows->previews.open(job.source);
}

void JobCommands::showFiles(const std::vector<std::string>& paths) {
    QStringList list;
    // Distinct folders are what counts: 12 files in 2 folders go ahead, while 6 files in 6 folders
    // exceed askAbove (5) and ask.
    QSet<QString> folders;
    for (const auto& path : paths) {
        list << QString::fromStdString(path);
        folders.insert(QFileInfo(list.back()).absolutePath());
    }
    // One file manager window per folder; many folders ask first.
    if (folders.size() > askAbove &&
        !ask(parent_, QObject::tr("Show %1 folders?").arg(folders.size()),
             QObject::tr("The results are in %1 folders; each opens its own file manager window.").arg(folders.size()),
             QObject::tr("Show All"), Confirm::plain))
        return;
    FileActions::revealAll(list);
}

void JobCommands::openFiles(const std::vector<std::string>& paths) {
    // Files are counted here, as each is opened on its own: 5 go ahead, 6 ask.
    if (int(paths.size()) > askAbove &&
        !ask(parent_, QObject::tr("Open %1 results?").arg(paths.size()),
             QObject::tr("Each result opens in its default application."), QObject::tr("Open All"),
             Confirm::plain))
        return;
    for (const auto& path : paths) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace shrinkwell
