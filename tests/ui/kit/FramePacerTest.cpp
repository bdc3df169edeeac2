// A paced window paints changes that come faster than its screen's frames together, paints the
// last of them all the same, and paints a change after a quiet frame at once.
#include "ui/kit/FramePacer.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QWidget>
#include <QtTest>

namespace shrinkwell {

namespace {

class CountedPaints final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

class FramePacerTest : public QObject {
    Q_OBJECT

private slots:
    void changesFasterThanFramesArePaintedTogether() {
        CountedPaints window;
        window.resize(200, 120);
        FramePacer::install(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(window.paints > 0, test::workLimitMs);
        QTest::qWait(60); // longer than the slowest frame: the window is quiet

        // Each change delivered as Qt delivers it; without the event loop the held frame cannot
        // come, so an unpaced window would paint every one of them.
        constexpr int changes = 200;
        const int before = window.paints;
        for (int i = 0; i < changes; ++i) {
            window.update();
            QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
            if (i == 0) QCOMPARE(window.paints, before + 1); // after a quiet frame: at once
        }
        const int during = window.paints - before;
        QVERIFY2(during < changes / 4, qPrintable(QString::number(during) + " paints for " + QString::number(changes) + " changes"));

        // The last change is painted at the next frame, a few milliseconds on.
        QTRY_VERIFY_WITH_TIMEOUT(window.paints > before + during, 5000);
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::FramePacerTest)
#include "FramePacerTest.moc"
