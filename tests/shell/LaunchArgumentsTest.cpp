/*
 * Checks how a launch command line is split into options, kept as key and value pairs, and files,
 * turned into absolute paths. The table supplies the arguments and both expected lists, and one
 * test function parses them against the fixed start folder /start and compares. No file is
 * created, so the expected paths rest on the text alone.
 */
#include "shell/LaunchArguments.h"
#include "ui/support/QtTestMain.h"

using namespace shrinkwell;

class LaunchArgumentsTest : public QObject {
    Q_OBJECT
private slots:
    void splitsOptionsFromFilesAndMakesFilesAbsolute_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("files");
        // Relative names are resolved against the folder given to parse, not the process's own
        // working directory.
        QTest::newRow("relative file") << QStringList{"clip.mov"} << QStringList{} << QStringList{"/start/clip.mov"};
        // Joined to /start this is /start/../other/./a.mp4, which must be reduced to /other/a.mp4.
        QTest::newRow("dotted path") << QStringList{"../other/./a.mp4"} << QStringList{}
                                     << QStringList{"/other/a.mp4"};
        QTest::newRow("absolute file") << QStringList{"/m/b.mp4"} << QStringList{} << QStringList{"/m/b.mp4"};
        // Percent escapes are decoded for a file URL, so %20 comes out as a space.
        QTest::newRow("file URL") << QStringList{"file:///m/with%20space.mov"} << QStringList{}
                                  << QStringList{"/m/with space.mov"};
        QTest::newRow("other URL dropped") << QStringList{"https://example.org/a.mp4"} << QStringList{}
                                           << QStringList{};
        QTest::newRow("option with value") << QStringList{"-openSection", "queue", "a.mov"}
                                           << QStringList{"-openSection", "queue"} << QStringList{"/start/a.mov"};
        QTest::newRow("several options in order")
            << QStringList{"-scrollBench", "/tmp/r.json", "-benchWindow", "1280x800"}
            << QStringList{"-scrollBench", "/tmp/r.json", "-benchWindow", "1280x800"} << QStringList{};
        // A key with nothing after it goes into neither list, so it can't be mistaken for a file
        // called -openSection.
        QTest::newRow("trailing key without value") << QStringList{"a.mov", "-openSection"} << QStringList{}
                                                    << QStringList{"/start/a.mov"};
        // Read as a URL, this would have the scheme "clip" and be dropped like the https row. It
        // must stay a file.
        QTest::newRow("file name with a colon") << QStringList{"clip:1.mov"} << QStringList{}
                                                << QStringList{"/start/clip:1.mov"};
        QTest::newRow("folder with a colon in a path") << QStringList{"./a:b/c.mov"} << QStringList{}
                                                       << QStringList{"/start/a:b/c.mov"};
    }
    void splitsOptionsFromFilesAndMakesFilesAbsolute() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, options);
        QFETCH(QStringList, files);
        // Both results are converted to string lists so that QCOMPARE checks order and count too,
        // and can print the first difference.
        const auto parsed = LaunchArguments::parse(arguments, "/start");
        QStringList gotOptions, gotFiles;
        for (const auto& option : parsed.options) gotOptions << QString::fromStdString(option);
        for (const auto& file : parsed.files) gotFiles << QString::fromStdString(file.string());
        QCOMPARE(gotOptions, options);
        QCOMPARE(gotFiles, files);
    }
};

SHRINKWELL_QTEST_MAIN(LaunchArgumentsTest)
#include "LaunchArgumentsTest.moc"
