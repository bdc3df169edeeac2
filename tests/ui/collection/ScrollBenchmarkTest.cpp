#include "CollectionTestSupport.h"
#include "ui/collection/ScrollBenchmark.h"
#include "ui/support/QtTestMain.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace shrinkwell;
using namespace shrinkwell::test;

class ScrollBenchmarkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A list that never loads must not keep the benchmark waiting for ever, nor pass for success.
    void aListThatNeverSettlesEndsWithTheErrorDocument() {
        QTemporaryDir dir;
        ManualMainQueue main;
        MediaListModel list(main); // no context: never loaded
        MediaCollectionView view;
        ScrollBenchmark::Options options;
        options.output = dir.filePath("report.json");
        options.settleLimit = std::chrono::seconds(2);
        ScrollBenchmark bench(list, view, options);
        QVERIFY(!bench.run());
        QFile report(options.output);
        QVERIFY(report.open(QIODevice::ReadOnly));
        QVERIFY(report.readAll().startsWith("{\"error\":"));

        options.output = dir.filePath("missing/folder/report.json");
        ScrollBenchmark unwritable(list, view, options);
        QVERIFY(!unwritable.run());
        QVERIFY(unwritable.error().contains("could not be written"));
    }

    void windowSizes() {
        QCOMPARE(ScrollBenchmark::parseWindow("1920x1080"), QSize(1920, 1080));
        QCOMPARE(ScrollBenchmark::parseWindow("x1320xx800x"), QSize(1320, 800));
        QVERIFY(ScrollBenchmark::parseWindow("1920").isEmpty());
        QVERIFY(ScrollBenchmark::parseWindow("wide x tall").isEmpty());
        QVERIFY(ScrollBenchmark::parseWindow("1x2x3").isEmpty());
    }
};

SHRINKWELL_QTEST_MAIN(ScrollBenchmarkTest)
#include "ScrollBenchmarkTest.moc"
