#include "ui/support/Screenshots.h"

#include "ui/support/QtTestSupport.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QWidget>
#include <QtTest>

namespace shrinkwell::test {

QString screenshotFolder() {
    QString folder = qEnvironmentVariable("SHRINKWELL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = SHRINKWELL_SCREENSHOT_DIR;
    QDir().mkpath(folder);
    return folder;
}

namespace {

// Runs the work a user's event loop would run before the next frame: posted events and calls
// (rebuilds deferred to the next turn, the main queue's work), widgets deleted later, polish and
// layout requests, and what each of them posts in turn. A bounded number of turns, so a
// repeating timer cannot hold the picture back.
void runDeferredWork() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int turn = 0; turn < 50; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        if (!dispatcher || !dispatcher->processEvents(QEventLoop::AllEvents)) break;
    }
}

} // namespace

QImage renderWidget(QWidget& widget) {
    widget.ensurePolished();
    if (!widget.isVisible()) {
        widget.show();
        // A window that is not exposed in time still renders.
        (void)QTest::qWaitForWindowExposed(widget.window());
    }
    if (!widget.window()->testAttribute(Qt::WA_Resized))
        widget.window()->adjustSize();
    runDeferredWork();
    return widget.grab().toImage();
}

QStringList saveScreenshots(QWidget& widget, const QString& name) {
    QStringList paths;
    for (auto [scheme, suffix] : {std::pair{Scheme::light, "light"}, std::pair{Scheme::dark, "dark"}}) {
        applyScheme(scheme);
        QString path = QDir(screenshotFolder()).filePath(QString("%1-%2.png").arg(name, suffix));
        if (!renderWidget(widget).save(path))
            QTest::qFail(qPrintable("Could not write the screenshot " + path + "."), __FILE__, __LINE__);
        paths << path;
    }
    applyScheme(Scheme::light);
    return paths;
}

} // namespace shrinkwell::test
