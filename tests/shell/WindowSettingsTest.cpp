#include "shell/WindowSettings.h"
#include "support/TestSupport.h"
#include "ui/support/QtTestMain.h"

#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

using namespace shrinkwell;
using namespace std::chrono_literals;

class WindowSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // The file is written and synced elsewhere: setting values returns while another process's write
    // holds the file's lock (a sync waits for it), each value holds at once, and once the settings are
    // gone the file keeps the last value set of each key.
    void aSetNeverWaitsForTheFileAndTheFileKeepsTheLastValue() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("windows.ini"));
        auto settings = std::make_shared<WindowSettings>(file, QStringLiteral("main"));
        QLockFile otherWrite(file + QStringLiteral(".lock"));
        QVERIFY(otherWrite.lock());
        // One that waits for the lock waits for it to go stale (30 s): the test fails first.
        QVERIFY(test::returnsWithin(10s, [settings] {
            for (const char* section : {"queue", "photos", "failed"})
                settings->setValue(QStringLiteral("section"), QString::fromLatin1(section));
            settings->setValue(QStringLiteral("inspector"), false);
        }));
        QCOMPARE(settings->value(QStringLiteral("section")).toString(), QStringLiteral("failed"));
        otherWrite.unlock();
        settings.reset();
        QSettings written(file, QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("main/section")).toString(), QStringLiteral("failed"));
        const WindowSettings again(file, QStringLiteral("main"));
        QCOMPARE(again.value(QStringLiteral("inspector"), true).toBool(), false);
        QCOMPARE(again.value(QStringLiteral("unset"), 7).toInt(), 7);
    }
};

SHRINKWELL_QTEST_MAIN(WindowSettingsTest)
#include "WindowSettingsTest.moc"
