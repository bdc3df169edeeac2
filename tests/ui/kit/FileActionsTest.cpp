#include "ui/kit/FileActions.h"
#include "ui/support/DialogAnswers.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"

#include <QDialog>
#include <QFileDialog>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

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
        // A chooser that opened the folder instead would still be up: the answers then close it.
        test::DialogAnswers answers({[&](QDialog& shown) {
            auto* dialog = qobject_cast<QFileDialog*>(&shown);
            QVERIFY(dialog);
            dialog->setDirectory(dir.path());
            dialog->selectFile("\"Trip\" \"clip.mov\"");
            QMetaObject::invokeMethod(dialog, "accept");
        }});
        QStringList chosen = FileActions::chooseVideos();
        chosen.sort();
        QCOMPARE(chosen, (QStringList{dir.filePath("Trip"), dir.filePath("clip.mov")}));
        QCOMPARE(answers.titles().size(), 1);
    }

    // A new library's folder may be typed before it exists, or be an empty one; a folder with
    // something in it is opened, and a file is refused, so neither is taken as the new folder.
    void newFolderChooserTakesANewNameOrAnEmptyFolder_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("note"); // what the chooser says instead of taking it
        QTest::newRow("a name not made yet") << "New Library" << true << QString();
        QTest::newRow("an empty folder") << "Empty" << true << QString();
        QTest::newRow("a folder with something in it") << "Full" << false << QString();
        QTest::newRow("a file") << "notes.txt" << false
                                << "\u201cnotes.txt\u201d is a file. Type the name of a new folder, or choose an empty "
                                   "folder.";
    }

    void newFolderChooserTakesANewNameOrAnEmptyFolder() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(QString, note);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("Empty");
        QDir(dir.path()).mkpath("Full/Inside");
        QFile(dir.filePath("notes.txt")).open(QIODevice::WriteOnly);
        // Whatever the chooser does instead of taking the folder (a note, opening it) is closed once it
        // is up, the note first, then the chooser.
        QString said;
        test::DialogAnswers answers({
            [&](QDialog& shown) {
                auto* dialog = qobject_cast<QFileDialog*>(&shown);
                QVERIFY(dialog);
                dialog->selectFile(typed);
                QMetaObject::invokeMethod(dialog, "accept");
            },
            [&](QDialog& shown) {
                if (auto* box = qobject_cast<QMessageBox*>(&shown)) said = box->text();
            },
        });
        const auto chosen = FileActions::chooseNewFolder(dir.path(), nullptr, QStringLiteral("Create New Library"));
        QCOMPARE(chosen, taken ? std::optional(dir.filePath(typed)) : std::nullopt);
        QCOMPARE(said, note);
        QVERIFY(!QFileInfo::exists(dir.filePath("New Library"))); // the caller makes it
    }

    void videoChooserScreenshot() {
        test::DialogAnswers answers({[](QDialog& dialog) {
            dialog.resize(640, 420);
            test::saveScreenshots(dialog, "kit-video-chooser");
            dialog.reject();
        }});
        QVERIFY(FileActions::chooseVideos().isEmpty());
        QCOMPARE(answers.titles().size(), 1);
    }

    void cancelledChoosersReturnNothing() {
        test::DialogAnswers rejected; // every dialog is rejected once it is up
        QVERIFY(FileActions::chooseVideos().isEmpty());
        QCOMPARE(FileActions::chooseFolder(QDir::tempPath(), nullptr, QStringLiteral("Create New Library")), std::nullopt);
        QCOMPARE(rejected.titles().size(), 2);
        QCOMPARE(rejected.titles().back(), QStringLiteral("Create New Library"));
    }
};

SHRINKWELL_QTEST_MAIN(FileActionsTest)
#include "FileActionsTest.moc"
