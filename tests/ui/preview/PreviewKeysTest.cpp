// The preview's keys come through the window's event filter: plain typing stays with a focused
// text field, Ctrl+Return queues once while held, and a digit held in the loupe survives X11's
// auto-repeat pairs.
#include "ui/base/QtMainQueue.h"
#include "ui/preview/PreviewKeyFilter.h"
#include "ui/preview/PreviewZoomMenu.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QtTest>

namespace shrinkwell {

// Drives PreviewKeyFilter with synthetic key events and reads the effects from a zoom model and
// two counters. Each test builds its own Host, so the window, focus, zoom mode and counts start
// fresh. Ordinary strokes go through QTest's key helpers, while Host::send makes the events whose
// auto-repeat flag matters. The last test uses the same Host but checks the View menu, which
// learns about the stage and its zoom model by enlisting.
class PreviewKeysTest : public QObject {
    Q_OBJECT

    struct Host {
        // Members are built in this order and destroyed in reverse: the zoom model needs the
        // queue, and the window goes with its child widgets while the zoom model still exists.
        QtMainQueue main{QCoreApplication::instance()};
        PreviewZoomModel zoom{main, {}};
        QWidget window;
        QLineEdit* search = new QLineEdit(&window);
        QWidget* stage = new QWidget(&window);
        PreviewKeyFilter* keys = nullptr;
        int enqueued = 0, closed = 0;
        Host() {
            auto* column = new QVBoxLayout(&window);
            column->addWidget(search);
            column->addWidget(stage);
            stage->setFocusPolicy(Qt::StrongFocus);
            stage->setMinimumSize(400, 300);
            // Both sizes are 4:3, the reference ten times the container on each side, so fit and
            // actual size are clearly different.
            zoom.setReference({4000, 3000});
            zoom.setContainer({400, 300});
            PreviewKeyRouter router(zoom);
            router.canZoom = [] { return true; };
            router.canLoupe = [] { return true; };
            router.enqueue = [this] { ++enqueued; };
            router.close = [this] { ++closed; };
            // Turns the digit typed, counted from 1, into a slot index counted from 0: 3 gives 2,
            // while 0 or 5 gives no slot.
            router.slotWithKey = [](int n) -> std::optional<int> {
                if (n >= 1 && n <= 4) return n - 1;
                return std::nullopt;
            };
            // The router is moved into the filter, so its callbacks have to be set before this
            // line.
            keys = new PreviewKeyFilter(stage, std::move(router));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        // Builds the event by hand because a test must choose the auto-repeat flag and send a
        // press without its release. sendEvent delivers before it returns, so the effect can be
        // compared on the next line.
        void send(QWidget* to, QEvent::Type type, int key, const QString& text, Qt::KeyboardModifiers modifiers = {},
                  bool repeat = false) {
            QKeyEvent event(type, key, modifiers, text, repeat);
            QApplication::sendEvent(to, &event);
        }
    };

private Q_SLOTS:
    void typingInATextFieldIsNeverTakenForZoom() {
        Host h;
        h.search->setFocus();
        // Z, L and 3 have a meaning for the preview, so the field must receive the whole string
        // and the mode must stay at fit.
        QTest::keyClicks(h.search, QStringLiteral("zl+-3"));
        QCOMPARE(h.search->text(), QStringLiteral("zl+-3"));
        QCOMPARE(h.zoom.mode(), PreviewZoomModel::Mode::fit);

        h.stage->setFocus();
        QTest::keyClick(h.stage, Qt::Key_Z);
        QCOMPARE(h.zoom.mode(), PreviewZoomModel::Mode::actualSize);
        QTest::keyClick(h.stage, Qt::Key_L);
        QCOMPARE(h.zoom.mode(), PreviewZoomModel::Mode::loupe);
        // Escape in the loupe only goes back to fit, so the close count stays at 0; Space, pressed
        // in fit, then closes.
        QTest::keyClick(h.stage, Qt::Key_Escape);
        QCOMPARE(h.zoom.mode(), PreviewZoomModel::Mode::fit);
        QCOMPARE(h.closed, 0);
        QTest::keyClick(h.stage, Qt::Key_Space);
        QCOMPARE(h.closed, 1);
    }

    void ctrlReturnQueuesOnceEvenFromATextField() {
        Host h;
        h.search->setFocus();
        h.send(h.search, QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier);
        // The second press carries the repeat flag, as a held key sends it, and must not add to
        // the count.
        h.send(h.search, QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier, true);
        h.send(h.search, QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier);
        QCOMPARE(h.enqueued, 1);
    }

    void aHeldDigitSolosItsSlotThroughAutoRepeat() {
        Host h;
        h.stage->setFocus();
        // The loupe is opened on the model directly, so the digit is the first key the filter
        // sees.
        h.zoom.toggle(PreviewZoomModel::Mode::loupe);
        h.send(h.stage, QEvent::KeyPress, Qt::Key_3, QStringLiteral("3"));
        QCOMPARE(h.zoom.soloIndex(), std::optional<int>(2));
        // X11 reports a held key as release and press pairs, both flagged as repeats. This release
        // must not end the solo: slot 2 stays alone until the unflagged release below clears it.
        h.send(h.stage, QEvent::KeyRelease, Qt::Key_3, QStringLiteral("3"), {}, true);
        h.send(h.stage, QEvent::KeyPress, Qt::Key_3, QStringLiteral("3"), {}, true);
        QCOMPARE(h.zoom.soloIndex(), std::optional<int>(2));
        h.send(h.stage, QEvent::KeyRelease, Qt::Key_3, QStringLiteral("3"));
        QCOMPARE(h.zoom.soloIndex(), std::nullopt);
    }

    void theViewMenuShowsTheZoomKeysWithoutTakingThem() {
        Host h;
        QMenu menu;
        PreviewZoomMenu::add(menu);
        const auto items = menu.actions();
        QCOMPARE(items.at(0)->text(), QStringLiteral("Zoom to Actual Size\tZ"));
        // Text after a tab is drawn in the menu's shortcut column without registering anything, so
        // Z and L still reach the key filter and text fields.
        for (QAction* item : items) QVERIFY(item->shortcut().isEmpty());
        QVERIFY2(!items.at(0)->isEnabled(), "no preview has enlisted yet");

        // The picture refuses the loupe (a copy has no versions to compare) as its L key does.
        bool loupeRefused = true;
        // The callback reads loupeRefused by reference, so changing the flag later changes the
        // answer without enlisting again.
        PreviewZoomMenu::enlist(h.stage, h.zoom, [&](PreviewZoomModel::Mode mode) {
            return mode != PreviewZoomModel::Mode::loupe || !loupeRefused;
        });
        h.window.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(h.window.isActiveWindow(), test::workLimitMs);
        // Emitting the signal by hand refreshes the items as opening the menu would, without a
        // popup that waits for input.
        Q_EMIT menu.aboutToShow();
        QVERIFY(items.at(0)->isEnabled());
        QVERIFY2(!items.at(1)->isEnabled(), "the loupe is refused for this picture");
        QVERIFY2(!items.at(2)->isEnabled(), "zoom in waits for a zoomed mode");
        items.at(1)->trigger();
        QCOMPARE(h.zoom.mode(), PreviewZoomModel::Mode::fit);

        loupeRefused = false;
        Q_EMIT menu.aboutToShow();
        items.at(1)->trigger();
        QCOMPARE(h.zoom.mode(), PreviewZoomModel::Mode::loupe);
        // The title is renewed when the menu is about to show, so the signal is needed again after
        // the mode changed.
        Q_EMIT menu.aboutToShow();
        QCOMPARE(items.at(1)->text(), QStringLiteral("Hide Loupe\tL"));
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::PreviewKeysTest)
#include "PreviewKeysTest.moc"
