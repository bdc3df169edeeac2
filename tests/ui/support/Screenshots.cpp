#include "ui/support/Screenshots.h"

#include "ui/support/QtTestSupport.h"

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

QImage renderWidget(QWidget& widget) {
    widget.ensurePolished();
    if (!widget.isVisible()) {
        widget.show();
        // A window that is not exposed in time still renders.
        (void)QTest::qWaitForWindowExposed(widget.window());
    }
    if (!widget.window()->testAttribute(Qt::WA_Resized))
        widget.window()->adjustSize();
    QCoreApplication::processEvents();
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
