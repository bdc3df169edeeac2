/*
 * Sets up the platform, style, font, icons and palette that widget tests run under. The
 * environment step must come before the QApplication, which loads its platform plugin on
 * construction; the other steps need the application to exist.
 */
#include "ui/support/QtTestSupport.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/IconTheme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

namespace shrinkwell::test {

void prepareQtTestEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void prepareQtTestApplication() {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // Pixel sizes keep text the same whatever DPI the platform reports.
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    QApplication::setFont(font);
    IconTheme::install();
    applyScheme(Scheme::light);
}

// Asks the current style, so Fusion must already be set when this runs.
QPalette lightPalette() {
    return QApplication::style()->standardPalette();
}

QPalette darkPalette() { return Appearance::darkPalette(); }

void applyScheme(Scheme scheme) {
    QApplication::setPalette(scheme == Scheme::dark ? darkPalette() : lightPalette());
    QCoreApplication::processEvents();
}

} // namespace shrinkwell::test
