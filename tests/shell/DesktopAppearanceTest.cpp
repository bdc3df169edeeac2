// Light or dark with the desktop: the portal's preference, the GTK theme as a fallback, a live switch,
// a launch argument that forces either, and a platform theme's own palette left alone.
#include "shell/DesktopAppearance.h"
#include "shell/PlainDialogButtonsStyle.h"
#include "ui/kit/Appearance.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/QtTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusVariant>
#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>

using namespace shrinkwell;
using Look = DesktopAppearance::Scheme;

namespace {

// A desktop whose answers the test sets.
struct FakeDesktop {
    // Empty stands for a desktop without a portal. The values follow the rows below: 1 asks for
    // dark, 2 for light, and 0 states no preference.
    std::optional<unsigned> portal;
    QString gtkTheme;
    QString platformTheme;

    // The lambdas capture this and read the fields when called, so the FakeDesktop must outlive
    // whatever holds the reader and must not be moved or copied away from under it. The tests
    // declare it before the DesktopAppearance for that reason.
    DesktopAppearance::Reader reader() {
        return {[this] { return portal; }, [this] { return gtkTheme; }, [this] { return platformTheme; }};
    }
};

// Looks at the application-wide palette, so it sees what a DesktopAppearance did to the whole
// program and not to one widget.
bool paletteIsDark() { return Appearance::isDark(QApplication::palette()); }

} // namespace

class DesktopAppearanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Palette and style belong to the application and survive a test. Qt Test calls this after
    // every test function and data row, so a dark result can't leak into a later test that expects
    // to start light.
    void cleanup() { test::applyScheme(test::Scheme::light); }

    // The rows fall into two groups: portal values 1 and 2 settle the matter whatever the theme is
    // called, while 0 and -1 hand the choice to the theme name.
    void thePortalDecidesThenTheGtkThemeName_data() {
        QTest::addColumn<int>("portal"); // -1: no portal
        QTest::addColumn<QString>("gtkTheme");
        QTest::addColumn<bool>("dark");
        QTest::newRow("portal dark") << 1 << "Adwaita" << true;
        QTest::newRow("portal light beats a dark GTK theme") << 2 << "Adwaita-dark" << false;
        QTest::newRow("no preference: the GTK theme") << 0 << "Adwaita-dark" << true;
        QTest::newRow("no portal: the GTK theme") << -1 << "Arc-Dark" << true;
        QTest::newRow("no portal, light theme") << -1 << "Adwaita" << false;
        QTest::newRow("no portal: the GTK theme's dark variant") << -1 << "Adwaita:dark" << true;
        QTest::newRow("no portal: a light variant") << -1 << "Adwaita:light" << false;
        // Guards against a plain substring search: "Arc-Dark" and "Adwaita:dark" set the word off
        // with a separator, but here it merely begins a longer word.
        QTest::newRow("dark only inside the name") << -1 << "darkness" << false;
        QTest::newRow("nothing known") << -1 << "" << false;
    }
    void thePortalDecidesThenTheGtkThemeName() {
        QFETCH(int, portal);
        QFETCH(QString, gtkTheme);
        QFETCH(bool, dark);
        // The column is a signed int so that -1 can mean no portal. It has to become nullopt
        // before the cast, or it would turn into a huge unsigned value.
        const auto portalValue = portal < 0 ? std::nullopt : std::optional<unsigned>(unsigned(portal));
        QCOMPARE(DesktopAppearance::preferred(portalValue, gtkTheme) == Look::dark, dark);
    }

    // GTK_THEME names a variant after a colon; the desktop's reader must keep it.
    void theGtkThemeVariantOfTheEnvironmentReachesTheChoice() {
        // A null array means the variable was unset, while an empty one means it was set to
        // nothing. The restore below tells the two apart with isNull.
        const QByteArray before = qgetenv("GTK_THEME");
        qputenv("GTK_THEME", "Adwaita:dark");
        const QString named = DesktopAppearance::desktopReader().gtkThemeName();
        // Restored before the comparison, because a failing QCOMPARE returns from the function at
        // once and would leave the changed variable to later tests.
        before.isNull() ? qunsetenv("GTK_THEME") : qputenv("GTK_THEME", before);
        QCOMPARE(DesktopAppearance::preferred(std::nullopt, named), Look::dark);
    }

    // A theme that puts icons on dialog buttons gets none: the texts say it all.
    void dialogButtonsCarryNoIcons() {
        // Fusion as the base, plus a forced hint and a real pixmap for Cancel, so that an icon
        // appears whatever the desktop's own settings are.
        struct IconsOnButtons : QProxyStyle {
            IconsOnButtons() : QProxyStyle(QStyleFactory::create("Fusion")) {}
            int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* data) const override {
                return hint == SH_DialogButtonBox_ButtonsHaveIcons ? 1 : QProxyStyle::styleHint(hint, option, widget, data);
            }
            QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const override {
                if (pixmap == SP_DialogCancelButton) return QIcon(QPixmap(16, 16));
                return QProxyStyle::standardIcon(pixmap, option, widget);
            }
        };
        // The pass with false is the control: it shows that the bare style does put an icon on the
        // button, so the missing icon in the second pass is the wrapper's doing.
        for (const bool plain : {false, true}) {
            // The cast gives both branches a common pointer type. The style is declared before the
            // box because setStyle doesn't take ownership, and the box must be destroyed first.
            std::unique_ptr<QStyle> style(plain ? static_cast<QStyle*>(new PlainDialogButtonsStyle(new IconsOnButtons))
                                                : new IconsOnButtons);
            QDialogButtonBox box;
            box.setStyle(style.get());
            QPushButton* cancel = box.addButton(QDialogButtonBox::Cancel);
            QCOMPARE(cancel->icon().isNull(), plain);
        }
    }

    // On the dark palette an unticked check box shows its edge on the panel, not a dark square.
    void anUntickedCheckBoxShowsItsEdgeOnADarkPanel() {
        PlainDialogButtonsStyle style;
        QCheckBox box(QStringLiteral("Quiet mode"));
        box.setStyle(&style);
        box.setPalette(Appearance::darkPalette());
        // The box is never shown, so no layout gives it a size. It is set here, before the option
        // copies the widget's rectangle and grab() renders it.
        box.resize(box.sizeHint());
        QStyleOptionButton option;
        option.initFrom(&box);
        const QRect indicator = style.subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        const QImage picture = box.grab().toImage();
        const int window = Appearance::darkPalette().color(QPalette::Window).lightness();
        // Scans the indicator's left column and keeps the lightest pixel, so rounded or blended
        // corners don't decide the result. On the 0 to 255 lightness scale a window of 45 would
        // need an edge of at least 85.
        int brightest = 0;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y)
            brightest = std::max(brightest, picture.pixelColor(indicator.left(), y).lightness());
        QVERIFY2(brightest >= window + 40, qPrintable(QString("edge %1 on a window of %2").arg(brightest).arg(window)));
    }

    void followsThePortalLiveAndSetsTheFusionPalette() {
        FakeDesktop desktop{.portal = 1u};
        DesktopAppearance appearance(desktop.reader(), std::nullopt);
        appearance.start();
        QCOMPARE(appearance.applied(), std::optional<Look>(Look::dark));
        QVERIFY(paletteIsDark());
        // The application's style is expected to be a proxy, so Fusion has to be looked for one
        // level down, in its base style.
        auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name().toLower(), QString("fusion"));

        // The fake still answers 1, so turning light proves that the value carried by the signal
        // is used and not a fresh read of the portal.
        appearance.portalSettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(2u));
        QVERIFY(!paletteIsDark());
        // The value 1 would mean dark under the color-scheme key, so staying light shows that the
        // key is checked.
        appearance.portalSettingChanged("org.freedesktop.appearance", "accent-color", QDBusVariant(1u));
        QVERIFY2(!paletteIsDark(), "another setting of the group changes nothing");
        // Some portals wrap the value once more.
        appearance.portalSettingChanged("org.freedesktop.appearance", "color-scheme",
                                        QDBusVariant(QVariant::fromValue(QDBusVariant(1u))));
        QVERIFY(paletteIsDark());
    }

    void aLaunchArgumentForcesEitherAndThePortalIsIgnored() {
        QCOMPARE(DesktopAppearance::forcedScheme({"-appearance", "dark"}), std::optional<Look>(Look::dark));
        QCOMPARE(DesktopAppearance::forcedScheme({"-openSection", "queue", "-appearance", "light"}),
                 std::optional<Look>(Look::light));
        // An unknown value forces nothing, and neither does a key at the end with no value after
        // it. The "queue" before that key isn't taken as its value.
        QCOMPARE(DesktopAppearance::forcedScheme({"-appearance", "sepia"}), std::optional<Look>());
        QCOMPARE(DesktopAppearance::forcedScheme({"queue", "-appearance"}), std::optional<Look>());

        // Both other sources speak against dark here: the portal says light, and qt6ct would
        // otherwise keep the palette untouched.
        FakeDesktop desktop{.portal = 2u, .platformTheme = "qt6ct"};
        DesktopAppearance forced(desktop.reader(), Look::dark);
        forced.start();
        QVERIFY2(paletteIsDark(), "forced even over a platform theme's palette");
        forced.portalSettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(2u));
        QVERIFY(paletteIsDark());
    }

    void aPlatformThemesOwnPaletteIsLeftAlone() {
        // The upper-case entry checks that the theme name is matched without regard to case.
        for (const char* theme : {"kde", "qt6ct", "KDE"}) {
            FakeDesktop desktop{.portal = 1u, .platformTheme = theme};
            DesktopAppearance appearance(desktop.reader(), std::nullopt);
            appearance.start();
            // Empty rather than light: nothing was applied at all. The portal asks for dark, so a
            // palette that stays light shows the request was passed over, at the start and again
            // on the live signal below.
            QCOMPARE(appearance.applied(), std::optional<Look>());
            QVERIFY2(!paletteIsDark(), theme);
            appearance.portalSettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(1u));
            QVERIFY2(!paletteIsDark(), theme);
        }
        QVERIFY(!DesktopAppearance::themeProvidesPalette("gtk3"));
        QVERIFY(!DesktopAppearance::themeProvidesPalette(""));
    }
};

SHRINKWELL_QTEST_MAIN(DesktopAppearanceTest)
#include "DesktopAppearanceTest.moc"
