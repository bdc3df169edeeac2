/*
 * Checks that an action tied to a widget runs when the window holding that widget really closes.
 * Each test puts a child in a window, attaches an observer to the child and then closes, hides or
 * reparents, with a counter or string showing what ran.
 */
#include "ui/kit/WindowCloseObserver.h"
#include "ui/support/QtTestMain.h"

#include <QCloseEvent>

using namespace shrinkwell;

namespace {

// A window that may refuse to close, as one with unsaved work does.
class Window : public QWidget {
public:
    bool refuse = false;

protected:
    // Ignoring the event makes close() return false and leaves the window open.
    void closeEvent(QCloseEvent* event) override { refuse ? event->ignore() : event->accept(); }
};

} // namespace

class WindowCloseObserverTest : public QObject {
    Q_OBJECT

private slots:
    void runsOncePerClose() {
        Window window;
        auto* content = new QWidget(&window);
        int closes = 0;
        new WindowCloseObserver(content, [&] { ++closes; });
        window.show();
        window.close();
        QCOMPARE(closes, 1);
        // A closed window is just hidden unless Qt::WA_DeleteOnClose is set, so the same one can
        // close twice.
        window.show();
        window.close();
        QCOMPARE(closes, 2);
    }

    void refusedCloseAndPlainHideRunNothing() {
        Window window;
        auto* content = new QWidget(&window);
        int closes = 0;
        new WindowCloseObserver(content, [&] { ++closes; });
        window.show();
        window.refuse = true;
        QVERIFY(!window.close());
        // Gives work queued by the refused close a chance to run before the count is checked.
        QCoreApplication::processEvents();
        window.hide();
        QCOMPARE(closes, 0);
    }

    void followsItsWidgetIntoAnotherWindow() {
        Window first, second;
        auto* holder = new QWidget(&first);
        auto* content = new QWidget(holder);
        int closes = 0;
        new WindowCloseObserver(content, [&] { ++closes; });
        first.show();
        second.show();
        // The observed widget keeps its parent, so the observer has to notice a change further up.
        holder->setParent(&second); // a parent moves, not the widget itself
        first.close();
        QCOMPARE(closes, 0);
        second.close();
        QCOMPARE(closes, 1);
    }

    void takesTheNewestAction() {
        Window window;
        // QFAIL marks the test failed even from inside the lambda, so setAction must replace this
        // action, not add to it.
        auto* observer = new WindowCloseObserver(new QWidget(&window), [] { QFAIL("the old action ran"); });
        QString ran;
        observer->setAction([&] { ran = "new"; });
        window.show();
        window.close();
        QCOMPARE(ran, "new");
    }
};

SHRINKWELL_QTEST_MAIN(WindowCloseObserverTest)
#include "WindowCloseObserverTest.moc"
