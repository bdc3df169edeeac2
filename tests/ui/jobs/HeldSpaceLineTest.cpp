// The line that says where the saved space is still held, on the screens that show it.
#include "JobsQtSupport.h"
#include "ui/jobs/JobListScreen.h"
#include "ui/jobs/SavedSummary.h"
#include "ui/jobs/StatisticsScreen.h"
#include "ui/kit/HeldSpaceLine.h"
#include "ui/support/QtTestMain.h"

#include <QtTest>

using namespace shrinkwell;
using namespace shrinkwell::test;

class HeldSpaceLineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The line that says where the saved space is still held follows the figures on Completed and
    // Statistics alike: another finished job adds its original, and with no job left it goes.
    void theHeldSpaceLineFollowsTheFigures() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::completed, 1)});
        JobListScreen completed(JobListScreen::Scope::completed, h.context, h.window);
        StatisticsScreen statistics(h.context);
        auto* summary = completed.findChild<SavedSummary*>();
        QVERIFY(summary);
        auto shown = [&] { return QStringList{summary->heldText(), statistics.heldText()}; };
        // Its text is empty when hidden: that it is hidden shows apart from the text.
        const QList<HeldSpaceLine*> lines{summary->findChild<HeldSpaceLine*>(), statistics.findChild<HeldSpaceLine*>()};
        QVERIFY(lines[0] && lines[1]);
        auto hidden = [&] { return QList<bool>{lines[0]->isHidden(), lines[1]->isHidden()}; };
        QCOMPARE(hidden(), (QList<bool>{false, false}));
        auto twice = [](const QString& text) { return QStringList{text, text}; };
        QCOMPARE(shown(), twice("49 MB of local originals still in their folders"));
        h.queue->enqueue({jobOf("B", "b.mov", JobStatus::completed, 2)});
        // The list changes on this thread alone: a line that has not followed by then never will.
        constexpr int mainThreadLimitMs = 5000;
        QTRY_COMPARE_WITH_TIMEOUT(shown(), twice("99 MB of local originals still in their folders"), mainThreadLimitMs);
        h.queue->remove({"A", "B"});
        QTRY_COMPARE_WITH_TIMEOUT(shown(), twice(QString()), mainThreadLimitMs);
        QCOMPARE(hidden(), (QList<bool>{true, true}));
    }
};

SHRINKWELL_QTEST_MAIN(HeldSpaceLineTest)
#include "HeldSpaceLineTest.moc"
