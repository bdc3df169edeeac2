#include "ui/kit/FileActions.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"

#include <QDialog>
#include <QFileDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

using namespace shrinkwell;

namespace {

struct RecordedRoutes {
    bool fileManagerAnswers = true;
    QStringList shown, opened;

    FileActions::RevealRoutes routes() {
        return {
            .showItem =
                [this](const QString& path) {
                    shown << path;
                    return fileManagerAnswers;
                },
            .openFolder = [this](const QString& folder) { opened << folder; },
        };
    }
};

// Cancels the next modal dialog as soon as it is up.
// Rejects the next modal dialog; its title goes to `title` when given.
void cancelNextDialog(QString* title = nullptr) {
    QTimer::singleShot(0, [title] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (title) *title = dialog->windowTitle();
            dialog->reject();
        } else {
            cancelNextDialog(title);
        }
    });
}

} // namespace

class FileActionsTest : public QObject {
    Q_OBJECT

private slots:
    void revealSelectsAnExistingItem() {
        QTemporaryDir dir;
        const QString file = dir.filePath("clip.mov");
        QFile(file).open(QIODevice::WriteOnly);
        RecordedRoutes recorded;
        FileActions::reveal(file, recorded.routes());
        QCOMPARE(recorded.shown, QStringList{file});
        QVERIFY(recorded.opened.isEmpty());
    }

    void revealWithoutAFileManagerOpensTheFolder() {
        QTemporaryDir dir;
        const QString file = dir.filePath("clip.mov");
        QFile(file).open(QIODevice::WriteOnly);
        RecordedRoutes recorded;
        recorded.fileManagerAnswers = false;
        FileActions::reveal(file, recorded.routes());
        QCOMPARE(recorded.opened, QStringList{dir.path()});
    }

    void revealOfADeletedFileOpensItsFolder() {
        QTemporaryDir dir;
        RecordedRoutes recorded;
        FileActions::reveal(dir.filePath("gone.mov"), recorded.routes());
        QVERIFY(recorded.shown.isEmpty());
        QCOMPARE(recorded.opened, QStringList{dir.path()});
    }

    // Folders are taken as chosen, beside files, instead of being opened.
    void videoChooserTakesFilesAndFolders() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("Trip");
        QFile(dir.filePath("clip.mov")).open(QIODevice::WriteOnly);
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setDirectory(dir.path());
            dialog->selectFile("\"Trip\" \"clip.mov\"");
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // A chooser that opened the folder instead would still be up: close it so the test fails fast.
        QTimer::singleShot(3000, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        QStringList chosen = FileActions::chooseVideos();
        chosen.sort();
        QCOMPARE(chosen, (QStringList{dir.filePath("Trip"), dir.filePath("clip.mov")}));
    }

    void videoChooserScreenshot() {
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->resize(640, 420);
            test::saveScreenshots(*dialog, "kit-video-chooser");
            dialog->reject();
        });
        QVERIFY(FileActions::chooseVideos().isEmpty());
    }

    void cancelledChoosersReturnNothing() {
        cancelNextDialog();
        QVERIFY(FileActions::chooseVideos().isEmpty());
        QString title;
        cancelNextDialog(&title);
        QCOMPARE(FileActions::chooseFolder(QDir::tempPath(), nullptr, QStringLiteral("Create New Library")), std::nullopt);
        QCOMPARE(title, QStringLiteral("Create New Library"));
    }
};

SHRINKWELL_QTEST_MAIN(FileActionsTest)
#include "FileActionsTest.moc"
