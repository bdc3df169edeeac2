#include "CollectionTestSupport.h"
#include "ui/collection/ScrollBenchmark.h"
#include "ui/support/QtTestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
        // Asked for at launch, a run without a report ends in a failure status.
        QCOMPARE(ScrollBenchmark::runForLaunch(list, view, options), 1);
    }

    // A short run over a list shown as rows: the report names the layout of the list it drove and
    // holds the five phases in order, the jumps without tile figures.
    void aRunReportsTheDrivenListAndItsPhases() {
        QTemporaryDir dir;
        CollectionBench b;
        b.view.setStyle(BrowserLayout::list);
        QVERIFY(b.showSorted(60, 300));
        ScrollBenchmark::Options options;
        options.output = dir.filePath("report.json");
        options.glideSeconds = 0.05;
        options.waitScale = 0.01;
        options.settleLimit = std::chrono::seconds(10);
        ScrollBenchmark bench(b.list, b.view, options);
        QVERIFY2(bench.run(), qPrintable(bench.error()));
        QFile file(options.output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(report["layout"].toString(), QStringLiteral("MediaCollectionView (list)"));
        QCOMPARE(report["rows"].toInt(), 60);
        const QJsonArray phases = report["phases"].toArray();
        QStringList names;
        for (const auto& phase : phases) names << phase.toObject()["name"].toString();
        QCOMPARE(names, (QStringList{"reading 1500 pt/s", "fast 6000 pt/s", "flick 25000 pt/s", "scroller drag 150000 pt/s",
                                     "24 jumps to random places"}));
        const QJsonObject jumps = phases[4].toObject();
        QCOMPARE(jumps["ticks"].toInt(), 24);
        QCOMPARE(jumps["pointsPerSecond"].toDouble(), 0.0);
        QVERIFY(!jumps.contains("framesWithBlank"));
        QVERIFY(!jumps.contains("fillMax"));
        QVERIFY(phases[0].toObject()["ticks"].toInt() >= 1);
        QVERIFY(phases[0].toObject()["spans"].toInt() >= 1);
        // Each glide also gives the main thread's CPU time by frame, from one scroll step to the next.
        QVERIFY(!jumps.contains("frameCpuP99"));
        for (int i = 0; i < 4; ++i) {
            const QJsonObject phase = phases[i].toObject();
            QVERIFY2(phase.contains("frameCpuP99") && phase.contains("frameCpuOver8"), qPrintable(phase["name"].toString()));
            QVERIFY(phase["frameCpuMax"].toDouble() >= phase["frameCpuP99"].toDouble());
            QVERIFY(phase["frameCpuP99"].toDouble() >= phase["frameCpuP50"].toDouble());
            QVERIFY(phase["frameCpuP50"].toDouble() > 0);
        }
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
