#include "ui/main/LibraryFolderChooser.h"

#include "appmodel/AppModel.h"
#include "ui/kit/FileActions.h"

#include <QDir>

namespace shrinkwell {

LibraryFolderChooser::LibraryFolderChooser(AppModel* model)
    : model_(model), ask_([](const QString& start, QWidget* parent) { return FileActions::chooseFolder(start, parent); }) {}

void LibraryFolderChooser::open(QWidget* parent) {
    if (auto folder = ask(parent)) model_->openLibrary(folder->toStdString());
}

void LibraryFolderChooser::create(QWidget* parent) {
    if (auto folder = ask(parent)) model_->createLibrary(folder->toStdString());
}

std::optional<QString> LibraryFolderChooser::ask(QWidget* parent) const {
    if (!model_ || !ask_) return std::nullopt;
    // Start beside the library the settings name: its folder may be the one that is gone.
    QString start = QString::fromStdString(model_->settings().photoLibraryFolder().parent_path().string());
    if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
    auto folder = ask_(start, parent);
    if (folder && folder->isEmpty()) return std::nullopt;
    return folder;
}

} // namespace shrinkwell
