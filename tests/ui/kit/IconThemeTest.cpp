/*
 * Loads icons by theme name, repeats the icon setup to see that it adds nothing twice, and saves
 * one label as a light and a dark screenshot that are read back from disk.
 */
#include "ui/kit/IconTheme.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"

#include <QIcon>
#include <QLabel>

using namespace shrinkwell;

// The ground every front-end test stands on: theme icons load headless, screenshots come out in both palettes.
class IconThemeTest : public QObject {
    Q_OBJECT

private slots:
    void themeIconsLoadHeadless_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("legacy PNG") << "folder";
        QTest::newRow("SVG only, needs the SVG engine") << "view-grid-symbolic";
    }

    void themeIconsLoadHeadless() {
        QFETCH(QString, name);
        QVERIFY2(!QIcon::fromTheme(name).pixmap(16).isNull(),
                 qPrintable(name + " does not load; are adwaita-icon-theme and qt6-svg-dev installed?"));
    }

    void installingTwiceAddsNoFolderTwice() {
        IconTheme::install();
        QStringList paths = QIcon::themeSearchPaths();
        // removeDuplicates returns how many entries it dropped, so 0 means each search path was
        // already listed once.
        QCOMPARE(paths.removeDuplicates(), 0);
        QCOMPARE(QIcon::fallbackThemeName(), "Adwaita");
    }

    void screenshotsDifferBetweenPalettes() {
        QLabel label("Pressbloom");
        label.resize(120, 30);
        QStringList paths = test::saveScreenshots(label, "support-label");
        QCOMPARE(paths.size(), 2);
        QImage light(paths[0]), dark(paths[1]);
        QVERIFY(!light.isNull() && !dark.isNull());
        QCOMPARE(light.size(), QSize(120, 30));
        // The pixel sits in the corner, above the text, so it shows the background; 128 halves the
        // 0 to 255 grey range.
        QVERIFY(qGray(light.pixel(2, 2)) > 128);
        QVERIFY(qGray(dark.pixel(2, 2)) < 128);
        // Saving the dark image must leave the application light again, or later tests would start
        // from the wrong palette.
        QCOMPARE(QApplication::palette().color(QPalette::Window), test::lightPalette().color(QPalette::Window));
    }
};

SHRINKWELL_QTEST_MAIN(IconThemeTest)
#include "IconThemeTest.moc"
