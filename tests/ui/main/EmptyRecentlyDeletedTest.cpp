#include "ui/main/EmptyRecentlyDeleted.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/QtTestMain.h"

#include "support/WorkLimit.h"

#include <QMessageBox>
#include <QtTest>

using namespace shrinkwell;

class EmptyRecentlyDeletedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The question is a long sentence whose last words say the emptying is final: at a larger font
    // it wraps onto more lines, and the box grows to show them all.
    void theWholeQuestionShowsAtALargerFont() {
        ManualMainQueue main;
        RecentlyDeletedSpace space(main, {.read = [] { return PhotoLibraryService::RecentlyDeleted{.count = 1234, .bytes = 9'876'543'210}; },
                                          .empty = [] { return std::int64_t(0); }});
        bool read = false;
        space.refresh([&] { read = true; });
        QTRY_VERIFY_WITH_TIMEOUT((main.pump(), read), test::workLimitMs);
        for (const double scale : {1.25, 1.5}) {
            const QStringList faults = test::checkAtLargeFont(
                [&] { return EmptyRecentlyDeleted::makeConfirmation(space, nullptr).release(); },
                QStringLiteral("empty-recently-deleted"), {1280, 800}, scale);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        }
    }
};

SHRINKWELL_QTEST_MAIN(EmptyRecentlyDeletedTest)
#include "EmptyRecentlyDeletedTest.moc"
