#include "ui/main/EmptyRecentlyDeleted.h"
#include "ui/kit/DialogTitleFit.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/QtTestMain.h"

#include "support/WorkLimit.h"

#include <QApplication>
#include <QLabel>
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

    // Shown as the program shows it, at the size the box takes for itself: every count and size of
    // Recently Deleted wraps the question its own way, and its last line must still show.
    void theQuestionIsWholeAtTheSizeTheBoxTakes() {
        DialogTitleFit::install(); // as the application does
        const QFont normal = QApplication::font();
        for (const double scale : {1.0, 1.25, 1.5}) {
            QFont larger = normal;
            larger.setPixelSize(qRound(normal.pixelSize() * scale));
            QApplication::setFont(larger);
            for (const int count : {1, 2, 7, 12, 38, 140, 1234})
                for (const std::int64_t bytes : {900'000LL, 23'900'000LL, 1'450'000'000LL, 98'700'000'000LL}) {
                    ManualMainQueue main;
                    RecentlyDeletedSpace space(main, {.read = [&] { return PhotoLibraryService::RecentlyDeleted{.count = count, .bytes = bytes}; },
                                                      .empty = [] { return std::int64_t(0); }});
                    bool read = false;
                    space.refresh([&] { read = true; });
                    QTRY_VERIFY_WITH_TIMEOUT((main.pump(), read), test::workLimitMs);
                    const auto box = EmptyRecentlyDeleted::makeConfirmation(space, nullptr);
                    box->show();
                    QCoreApplication::sendPostedEvents();
                    const auto* question = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
                    QVERIFY(question);
                    const QString seen = QStringLiteral("%1x: %2 in %3x%4").arg(scale).arg(question->text()).arg(question->width()).arg(question->height());
                    QVERIFY2(question->heightForWidth(question->width()) <= question->height(), qPrintable(seen));
                    QVERIFY2(question->geometry().bottom() < box->height(), qPrintable(seen));
                }
        }
        QApplication::setFont(normal);
    }
};

SHRINKWELL_QTEST_MAIN(EmptyRecentlyDeletedTest)
#include "EmptyRecentlyDeletedTest.moc"
