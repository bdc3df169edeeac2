/*
 * Exercises the window registry with plain labels standing in for real windows, so that what is
 * tested is when a window is built, found again, moved to another value or dropped. Each test
 * makes its own registry, installs factories before the first open(), and then compares the
 * returned pointers and the number of factory calls. An equal pointer with an unchanged count
 * means reuse; a different pointer with a higher count means a new window.
 */
#include "ui/base/WindowRegistry.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QLabel>
#include <QPointer>
#include <QScreen>

using namespace shrinkwell;

class WindowRegistryTest : public QObject {
    Q_OBJECT

    static void countBuilds(WindowRegistry& windows, int& builds) {
        // The counter is captured by reference, so it must stay alive for as long as open() may
        // call the factory.
        windows.previews.setFactory([&builds](const MediaSource& source) {
            ++builds;
            return new QLabel(QString::fromStdString(source.value));
        });
        windows.comparisons.setFactory([&builds](const ComparisonRequest&) {
            ++builds;
            return new QLabel;
        });
    }

private slots:
    void openingAnOpenValueRaisesItsWindow() {
        WindowRegistry windows;
        int builds = 0;
        countBuilds(windows, builds);
        QWidget* first = windows.previews.open(MediaSource::photos("A/L0/001"));
        QVERIFY(first);
        QCOMPARE(first->windowTitle(), QString("Preview"));
        // boundedTo takes the smaller width and the smaller height separately: an available area
        // of 1024 by 700 gives 1024 by 640.
        QCOMPARE(first->size(), QSize(1100, 640).boundedTo(first->screen()->availableGeometry().size()));
        QCOMPARE(windows.previews.open(MediaSource::photos("A/L0/001")), first);
        QVERIFY(windows.previews.open(MediaSource::file("/m/A/L0/001")) != first); // same text, other kind
        QCOMPARE(builds, 2);
    }

    // A window larger than the screen, or opened beside a window near the screen's edge, still lies
    // wholly inside the available area; Ctrl+W closes it.
    void newWindowsOpenInsideTheScreenAndCloseWithCtrlW() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget main;
        // right() is the last column inside the area, so 101 of the 300 columns lie inside and 199
        // beyond it.
        main.setGeometry(area.right() - 100, area.bottom() - 100, 300, 300); // partly off the area
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        WindowRegistry windows;
        windows.comparisons.setFactory([&](const ComparisonRequest&) {
            auto* window = new QLabel;
            // Too large in both directions, so the containment check below can pass only if the
            // registry shrinks the window.
            window->resize(area.width() + 500, area.height() + 300);
            return window;
        });
        // The guarded pointer turns null when the window is deleted, which is how the last check
        // sees the close.
        QPointer<QWidget> opened = windows.comparisons.open({MediaSource::file("/m/a.mov"), {}});
        QVERIFY(opened);
        QVERIFY2(area.contains(opened->frameGeometry()), "the window reaches past the screen's available area");
        // The shortcut takes effect only in an active window, so the keys must wait for
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(opened));
        QTest::keySequence(opened.data(), QKeySequence::Close);
        QTRY_VERIFY_WITH_TIMEOUT(!opened, test::workLimitMs);
    }

    void comparisonsDifferByProfileToo() {
        WindowRegistry windows;
        int builds = 0;
        countBuilds(windows, builds);
        ComparisonRequest request{MediaSource::file("/m/a.mov"), {}};
        QWidget* first = windows.comparisons.open(request);
        QCOMPARE(first->windowTitle(), QString("Compare"));
        QCOMPARE(windows.comparisons.open(request), first);
        // Only the profile changes while the source stays the same, so a lookup by source alone
        // would return the first window.
        request.profile.sdrCRF = 30;
        QVERIFY(windows.comparisons.open(request) != first);
        QCOMPARE(builds, 2);
    }

    // A preview that stepped to another item is found under that item; its old item opens anew.
    void aPreviewThatSteppedIsFoundUnderItsNewItem() {
        WindowRegistry windows;
        int builds = 0;
        countBuilds(windows, builds);
        QWidget* window = windows.previews.open(MediaSource::photos("A"));
        // Rekeying moves the existing window without calling the factory, so the count is still 1
        // when B is opened.
        windows.previews.rekey(window, MediaSource::photos("B"));
        QCOMPARE(windows.previews.open(MediaSource::photos("B")), window);
        QCOMPARE(builds, 1);
        QVERIFY(windows.previews.open(MediaSource::photos("A")) != window);
        QCOMPARE(builds, 2);
    }

    void aClosedWindowIsForgotten() {
        WindowRegistry windows;
        int builds = 0;
        countBuilds(windows, builds);
        QPointer<QWidget> window = windows.previews.open(MediaSource::photos("A"));
        window->close();
        // The deletion needs the event loop, which this macro runs while it waits; the count is
        // read only afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), test::workLimitMs); // deleted on close
        QCOMPARE(windows.previews.count(), 0);
        QVERIFY(windows.previews.open(MediaSource::photos("A")));
        QCOMPARE(builds, 2);
    }

    // This window has no value to be looked up by, and closing it does not delete it: the raw
    // pointer stays valid and the next open() returns the same window.
    void aSingleWindowIsBuiltOnce() {
        WindowRegistry windows;
        int builds = 0;
        windows.originalsLayout.setFactory([&builds] {
            ++builds;
            return new QLabel;
        });
        QWidget* first = windows.originalsLayout.open();
        QCOMPARE(first->windowTitle(), QString("Originals Folder Layout"));
        first->close();
        QCOMPARE(windows.originalsLayout.open(), first);
        QCOMPARE(builds, 1);
    }
};

SHRINKWELL_QTEST_MAIN(WindowRegistryTest)
#include "WindowRegistryTest.moc"
