/*
 * Leads from picking a folder to an opened or newly made library. ask() refuses while the model
 * reports that the library cannot change, works out where the dialog starts and returns the
 * folder; the model then gets it together with a callback built by answer(), which runs the next
 * step or tells the failure. open() turns aside to offerLibraryFor() when the folder holds photos
 * but no library, and that path makes a library elsewhere and imports into it. Folder dialogs,
 * offers and messages go through ask_, offer_ and tell_, which can be replaced.
 */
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
    // Not Now and Esc both end as the other button, so they count as a refusal.
    return box.clickedButton() == take;
}

void tellInBox(const QString& title, const QString& message, QWidget* parent) {
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Ok, parent);
    box.setInformativeText(message);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

// A path such as "/" or one ending in a slash has no file name, so the whole path is quoted
// instead: "/home/me/Pictures" gives “Pictures”, "/" gives “/”.
QString quotedName(const QString& folder) {
    const QString name = QFileInfo(folder).fileName();
    return QStringLiteral("“%1”").arg(name.isEmpty() ? folder : name);
}

} // namespace

LibraryFolderChooser::LibraryFolderChooser(const UiContext& context)
    : context_(context), ask_([](const QString& title, const QString& start, Pick pick, QWidget* parent) {
          return pick == Pick::newFolder ? FileActions::chooseNewFolder(start, parent, title)
                                         : FileActions::chooseFolder(start, parent, title);
      }),
      offer_(offerInBox), tell_(tellInBox) {}

void LibraryFolderChooser::open(QWidget* parent) {
    auto folder = ask(QObject::tr("Choose Library Folder"), Pick::existing, parent);
    // ask() also returns none when there is no model, so the model can be used below without a
    // further check.
    if (!folder) return;
    // Checked before the model is asked to open anything, so a folder of plain photos leaves the
    // current library untouched.
    if (LibraryFolderCheck::holdsPhotosButNoLibrary(folder->toStdString())) return offerLibraryFor(*folder, parent);
    context_.model->openLibrary(folder->toStdString(), answer(parent, {}));
}

void LibraryFolderChooser::create(QWidget* parent) {
    // Starts in the folder that was just refused, if there is one, since that is likely where the
    // new library is wanted.
    auto folder = ask(QObject::tr("Create New Library"), Pick::newFolder, parent, StartIn::lastRequested);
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
    // The single arg() call fills both places marked %1 with the same quoted name.
    if (!offer_(QObject::tr("This Folder Holds Photos"),
                QObject::tr("%1 holds photos but no Pressbloom library. Choose a new, empty folder for a library, and "
                            "the photos are imported into it; %1 itself is not changed.")
                    .arg(quotedName(photos)),
                QObject::tr("Create Library and Import…"), parent))
        return;
    auto folder = ask(QObject::tr("Create Library and Import"), Pick::newFolder, parent);
    if (!folder) return;
    createThen(*folder, parent, [this, photos](QWidget* window) {
        // The photos are already known from the first choice, so the import starts without asking
        // for files again.
        ImportPhotosDialog::importNow(context_, {photos.toStdString()}, window);
    });
}

void LibraryFolderChooser::createThen(const QString& folder, QWidget* parent, std::function<void(QWidget* window)> next) {
    // The screen that asked is replaced once the library opens: the next step goes to its window.
    context_.model->createLibrary(folder.toStdString(), answer(parent, std::move(next)));
}

std::function<void(bool opened)> LibraryFolderChooser::answer(QWidget* parent,
                                                              std::function<void(QWidget* window)> next) const {
    // The chooser's screen may be gone by the answer (the settings closed, the welcome replaced):
    // the answer holds what it needs.
    QPointer<QWidget> window = parent ? parent->window() : nullptr;
    AppModel* model = context_.model;
    // Read before the model starts the change, because by the time of the answer it would no
    // longer tell what was open beforehand.
    const bool hadLibrary = model->isAuthorized();
    // tell_ is copied, so a later setTell() does not affect an answer still pending.
    return [window, model, hadLibrary, next = std::move(next), tell = tell_](bool opened) {
        // The next step needs a window: if it has closed, or there was no parent to begin with,
        // the library is opened but nothing follows.
        if (opened && window && next) next(window);
        // Without a library the welcome screen shows the reason itself.
        if (!opened && hadLibrary && model->libraryProblem() && tell)
            tell(QObject::tr("The Library Was Not Changed"), QString::fromStdString(*model->libraryProblem()), window);
    };
}

std::optional<QString> LibraryFolderChooser::ask(const QString& title, Pick pick, QWidget* parent,
                                                 StartIn startIn) const {
    if (!context_.model || !ask_) return std::nullopt;
    // Told before a folder is asked for, so the user does not pick one in vain.
    if (const auto problem = context_.model->libraryChangeProblem()) {
        if (tell_) tell_(QObject::tr("The Library Cannot Be Changed Now"), QString::fromStdString(*problem), parent);
        return std::nullopt;
    }
    // Else start beside the library the settings name: its folder may be the one that is gone.
    const bool failed = context_.model->libraryProblem().has_value();
    const bool fromRequested = startIn == StartIn::lastRequested && failed;
    QString start = fromRequested ? QString::fromStdString(context_.model->lastRequestedLibrary().string()) : QString();
    // Beside a library that is not there (the first run's default one), a new user would be shown the
    // program's own hidden folder: start at home instead.
    const auto library = context_.model->settings().photoLibraryFolder();
    // Tried in order: the last requested folder, the parent of the current library, then home.
    // With the library at /home/me/Photos/Lib the dialog starts in /home/me/Photos, so the library
    // itself can be seen and picked. The isEmpty() tests are needed because QDir takes an empty
    // path as the working directory, which would pass as existing.
    if ((start.isEmpty() || !QDir(start).exists()) && QDir(QString::fromStdString(library.string())).exists())
        start = QString::fromStdString(library.parent_path().string());
    if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
    auto folder = ask_(title, start, pick, parent);
    // An empty path counts as cancelled, so callers never receive one.
    if (folder && folder->isEmpty()) return std::nullopt;
    return folder;
}

} // namespace shrinkwell
