#include "ui/main/LibraryFolderChooser.h"

#include "appmodel/AppModel.h"
#include "appmodel/library/LibraryFolderCheck.h"
#include "ui/kit/FileActions.h"
#include "ui/main/ImportPhotosDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace shrinkwell {

namespace {

bool offerInBox(const QString& title, const QString& message, const QString& accept, QWidget* parent) {
    QMessageBox box(QMessageBox::Question, title, title, QMessageBox::NoButton, parent);
    box.setInformativeText(message);
    box.setWindowModality(Qt::WindowModal);
    QPushButton* later = box.addButton(QObject::tr("Not Now"), QMessageBox::RejectRole);
    QPushButton* take = box.addButton(accept, QMessageBox::AcceptRole);
    box.setDefaultButton(take);
    box.setEscapeButton(later);
    box.exec();
    return box.clickedButton() == take;
}

QString quotedName(const QString& folder) {
    const QString name = QFileInfo(folder).fileName();
    return QStringLiteral("“%1”").arg(name.isEmpty() ? folder : name);
}

} // namespace

LibraryFolderChooser::LibraryFolderChooser(const UiContext& context)
    : context_(context), ask_([](const QString& start, QWidget* parent) { return FileActions::chooseFolder(start, parent); }),
      offer_(offerInBox) {}

void LibraryFolderChooser::open(QWidget* parent) {
    auto folder = ask(parent);
    if (!folder) return;
    if (LibraryFolderCheck::holdsPhotosButNoLibrary(folder->toStdString())) return offerLibraryFor(*folder, parent);
    context_.model->openLibrary(folder->toStdString());
}

void LibraryFolderChooser::create(QWidget* parent) {
    auto folder = ask(parent);
    if (!folder) return;
    createThen(*folder, parent, [this](QWidget* window) {
        if (offer_(QObject::tr("The New Library Is Ready"),
                   QObject::tr("Import photos and videos into it now? They are copied into the library; the files you "
                               "choose are not changed."),
                   QObject::tr("Import Photos…"), window))
            ImportPhotosDialog::chooseAndImport(context_, window);
    });
}

void LibraryFolderChooser::offerLibraryFor(const QString& photos, QWidget* parent) {
    if (!offer_(QObject::tr("This Folder Holds Photos"),
                QObject::tr("%1 holds photos but no Pressbloom library. Choose a new, empty folder for a library, and "
                            "the photos are imported into it; %1 itself is not changed.")
                    .arg(quotedName(photos)),
                QObject::tr("Create Library and Import…"), parent))
        return;
    auto folder = ask(parent);
    if (!folder) return;
    createThen(*folder, parent, [this, photos](QWidget* window) {
        ImportPhotosDialog::importNow(context_, {photos.toStdString()}, window);
    });
}

void LibraryFolderChooser::createThen(const QString& folder, QWidget* parent, std::function<void(QWidget* window)> next) {
    // The screen that asked is replaced once the library opens: the next step goes to its window.
    QPointer<QWidget> window = parent ? parent->window() : nullptr;
    context_.model->createLibrary(folder.toStdString(), [window, next = std::move(next)](bool opened) {
        if (opened && window) next(window);
    });
}

std::optional<QString> LibraryFolderChooser::ask(QWidget* parent) const {
    if (!context_.model || !ask_) return std::nullopt;
    // Start beside the library the settings name: its folder may be the one that is gone.
    QString start = QString::fromStdString(context_.model->settings().photoLibraryFolder().parent_path().string());
    if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
    auto folder = ask_(start, parent);
    if (folder && folder->isEmpty()) return std::nullopt;
    return folder;
}

} // namespace shrinkwell
