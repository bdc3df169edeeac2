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

    // A new library's folder may be typed before it exists, or be an empty one; a folder with
    // something in it is opened, and a file is refused, so neither is taken as the new folder.
    void newFolderChooserTakesANewNameOrAnEmptyFolder_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a name not made yet") << "New Library" << true;
        QTest::newRow("an empty folder") << "Empty" << true;
        QTest::newRow("a folder with something in it") << "Full" << false;
        QTest::newRow("a file") << "notes.txt" << false;
    }

    void newFolderChooserTakesANewNameOrAnEmptyFolder() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("Empty");
        QDir(dir.path()).mkpath("Full/Inside");
        QFile(dir.filePath("notes.txt")).open(QIODevice::WriteOnly);
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->selectFile(typed);
            QMetaObject::invokeMethod(dialog, "accept");
            // Whatever the chooser did instead of taking the folder (a note, opening it): close it all.
            QTimer::singleShot(0, dialog, [] {
                while (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    open->reject();
            });
        });
        const auto chosen = FileActions::chooseNewFolder(dir.path(), nullptr, QStringLiteral("Create New Library"));
        QCOMPARE(chosen, taken ? std::optional(dir.filePath(typed)) : std::nullopt);
        QVERIFY(!QFileInfo::exists(dir.filePath("New Library"))); // the caller makes it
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
