#include "ui/kit/FileActions.h"
#include "ui/support/QtTestMain.h"

#include <QDialog>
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
void cancelNextDialog() {
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
        else
            cancelNextDialog();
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

    void cancelledChoosersReturnNothing() {
        cancelNextDialog();
        QVERIFY(FileActions::chooseVideos().isEmpty());
        cancelNextDialog();
        QCOMPARE(FileActions::chooseFolder(QDir::tempPath()), std::nullopt);
    }
};

SHRINKWELL_QTEST_MAIN(FileActionsTest)
#include "FileActionsTest.moc"
