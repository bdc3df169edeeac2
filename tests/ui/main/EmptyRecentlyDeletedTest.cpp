#include "ui/main/EmptyRecentlyDeleted.h"
#include "ui/kit/DialogTitleFit.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/QtTestMain.h"

#include "support/WorkLimit.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QWindow>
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

    // Shown as the program shows it, at the size the box takes for itself and the window manager
    // gives it at 144 DPI: every count and size of Recently Deleted, and the files it would take for
    // good, wrap the question their own way, and its last line must still show.
    void theQuestionIsWholeAtTheSizeTheBoxTakes() {
        DialogTitleFit::install(); // as the application does
        const QFont normal = QApplication::font();
        const std::vector<std::vector<std::string>> lostFiles{
            {}, {"IMG_4032.DNG"}, {"IMG_1.DNG", "IMG_2.DNG", "IMG_3.DNG", "IMG_4.DNG", "IMG_5.DNG", "IMG_6.DNG"}};
        std::size_t turn = 0;
        // 12 px is the desktop's 9-point font at 144 DPI (a scale of 1.5 at 96 logical DPI); 13 px is
        // the tests' own, 16 and 20 px its 1.25 and 1.5 times.
        for (const int pixels : {12, 13, 16, 20}) {
            QFont font = normal;
            font.setPixelSize(pixels);
            QApplication::setFont(font);
            for (const int count : {1, 2, 7, 10, 11, 12, 38, 140, 1234})
                for (const std::int64_t bytes : {900'000LL, 23'900'000LL, 73'400'000LL, 1'450'000'000LL, 98'700'000'000LL}) {
                    const auto& lost = lostFiles[turn++ % lostFiles.size()];
                    ManualMainQueue main;
                    RecentlyDeletedSpace space(
                        main, {.read = [&] { return PhotoLibraryService::RecentlyDeleted{.count = count, .bytes = bytes}; },
                               .empty = [] { return std::int64_t(0); }},
                        [&](const std::set<std::string>&) { return lost; });
                    bool read = false;
                    space.refresh([&] { read = true; });
                    QTRY_VERIFY_WITH_TIMEOUT((main.pump(), read), test::workLimitMs);
                    const auto box = EmptyRecentlyDeleted::makeConfirmation(space, nullptr);
                    box->show();
                    QCoreApplication::sendPostedEvents();
                    box->windowHandle()->resize(placedAt144DPI(*box));
                    QCoreApplication::processEvents();
                    const auto* question = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
                    QVERIFY(question);
                    const QString seen = QStringLiteral("%1 px: %2 in %3x%4")
                                             .arg(pixels).arg(question->text()).arg(question->width()).arg(question->height());
                    QVERIFY2(question->heightForWidth(question->width()) <= question->height(), qPrintable(seen));
                    QVERIFY2(question->geometry().bottom() < box->height(), qPrintable(seen));
                }
        }
        QApplication::setFont(normal);
    }

private:
    // The size a window manager gives the box on a screen at 144 DPI: Qt then scales by 1.5 and asks
    // for sizes in steps of two device pixels (one logical pixel, rounded) counted from the window's
    // base size, and the window manager takes the largest such size within the box's own.
    static QSize placedAt144DPI(const QWidget& box) {
        constexpr double scale = 1.5;
        const int step = qRound(scale);
        const auto placed = [&](int size, int base) {
            const int device = qRound(size * scale), from = qRound(base * scale);
            return qRound((from + (device - from) / step * step) / scale);
        };
        return {placed(box.width(), box.baseSize().width()), placed(box.height(), box.baseSize().height())};
    }
};

SHRINKWELL_QTEST_MAIN(EmptyRecentlyDeletedTest)
#include "EmptyRecentlyDeletedTest.moc"
