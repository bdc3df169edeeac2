#pragma once
// Screenshots of widgets in the light and the dark palette, written as PNGs into the build folder
// (build/screenshots, or $SHRINKWELL_SCREENSHOT_DIR) for people to look at.
#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

namespace shrinkwell::test {

// The folder the PNGs go to; made when missing.
QString screenshotFolder();

// Shows `widget` offscreen, runs what was posted or deferred (rebuilds, deletes, polish, layout)
// until nothing more is, and grabs it.
QImage renderWidget(QWidget& widget);

// Renders `widget` in the light and then the dark palette and writes "<name>-light.png" and
// "<name>-dark.png"; returns the two paths, light first. Leaves the application in the light palette.
// Fails the running QtTest when a file cannot be written.
QStringList saveScreenshots(QWidget& widget, const QString& name);

} // namespace shrinkwell::test
