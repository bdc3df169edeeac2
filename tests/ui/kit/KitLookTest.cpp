/*
 * Checks the look shared by the kit: link, brand and label colours, the symbol table with its
 * tinting, dark mode detection and digits of equal width. Colours are mostly asked for with an
 * explicit palette, while the link and appearance tests switch the palette of the whole
 * application. That palette is shared state, so it is put back to light after each test. Painted
 * results are judged pixel by pixel, with tolerances where edges are blended.
 */
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/Symbols.h"
#include "ui/support/QtTestMain.h"

#include <QSignalSpy>

using namespace shrinkwell;
using test::Scheme;

class KitLookTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, also after a failed one. The appearance test
    // expects to start out light and would fail if a dark scheme were left behind.
    void cleanup() { test::applyScheme(Scheme::light); }

    // A link's title takes the link colour of the palette in force when it paints, light or dark.
    void linkButtonsPaintInTheLinkColourOfEitherScheme() {
        LinkButton link(QStringLiteral("Show"));
        link.resize(link.sizeHint());
        // Light comes round a second time, so a colour kept from the dark pass would be noticed.
        for (Scheme scheme : {Scheme::light, Scheme::dark, Scheme::light}) {
            test::applyScheme(scheme);
            const QColor want = link.palette().color(QPalette::Link);
            const QColor text = link.palette().color(QPalette::ButtonText);
            QImage image(link.size(), QImage::Format_ARGB32);
            // The render call below leaves out the window background, so the image is filled
            // first; otherwise the text would be blended with undefined pixels.
            image.fill(link.palette().color(QPalette::Window));
            link.render(&image, {}, {}, QWidget::DrawChildren);
            // Sum of the three channel differences, from 0 for equal colours to 765 for black
            // against white.
            auto distance = [](const QColor& a, const QColor& b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            };
            int inLinkColour = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // A pixel fails only when it is nearer to the plain text colour than to the
                    // link colour and also within 120 of it. At 40 from text and 200 from link it
                    // fails; at 150 and 200 it passes as a blended edge.
                    QVERIFY2(distance(pixel, text) >= distance(pixel, want) || distance(pixel, text) > 120,
                             "no pixel takes the plain text colour");
                    // The comparison adds 1 or 0. Without this count, a button that painted no
                    // title at all would pass the check above.
                    inLinkColour += distance(pixel, want) < 90;
                }
            QVERIFY2(inLinkColour > 5, scheme == Scheme::dark ? "dark" : "light");
        }
    }

    void everySymbolOfTheTableLoads() {
        for (const QString& symbol : Symbols::all()) {
            QVERIFY2(!Symbols::icon(symbol, QColor(Qt::black)).pixmap(16).isNull(),
                     qPrintable(symbol + " -> " + Symbols::themeName(symbol) + " does not load"));
        }
        QVERIFY(Symbols::icon("no.such.symbol", QColor(Qt::black)).isNull());
    }

    // An arrow reads as "becomes", a chevron as "more" or "next": no arrow borrows a chevron's icon.
    void noArrowIsDrawnAsAChevron() {
        const QStringList chevrons = {Symbols::themeName("chevron.left"), Symbols::themeName("chevron.right")};
        for (const QString& symbol : Symbols::all())
            if (symbol.startsWith("arrow.")) QVERIFY2(!chevrons.contains(Symbols::themeName(symbol)), qPrintable(symbol));
    }

    // The theme draws symbolic icons in dark grey; every visible pixel must take the tint instead.
    // The Live mark is a ring round a dot, not a plain dot: the band between them is clear.
    void theLiveSymbolIsARingRoundADot() {
        const QImage live = Symbols::icon(QStringLiteral("livephoto"), QColor(Qt::black)).pixmap(32, 32).toImage();
        QVERIFY(!live.isNull());
        const QPoint centre(live.width() / 2, live.height() / 2);
        // Reads the opacity on the middle row, at a share of the half width to the right of the
        // centre. In an image 32 wide, 0 reads column 16, 0.56 column 24 and 0.87 column 29: the
        // dot, the gap and the ring.
        const auto alphaAt = [&](double share) {
            return qAlpha(live.pixel(centre.x() + int(share * live.width() / 2), centre.y()));
        };
        QVERIFY(alphaAt(0) > 200);
        QVERIFY2(alphaAt(0.56) < 60, "the band between the ring and the dot is clear");
        QVERIFY(alphaAt(0.87) > 200);
    }

    void symbolicIconsTakeTheTint() {
        const QColor tint = Brand::color(SystemColor::orange, test::darkPalette());
        QImage image = Symbols::icon("info.circle", tint).pixmap(32).toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                QColor pixel = image.pixelColor(x, y);
                // Only fully opaque pixels are compared; the colour of a partly transparent one
                // can be off by rounding.
                if (pixel.alpha() < 255)
                    continue;
                ++opaque;
                QCOMPARE(pixel.rgb(), tint.rgb());
            }
        }
        // Guards the loop above, which would also pass on an image with no opaque pixel.
        QVERIFY(opaque > 20);
        QImage disabled = Symbols::icon("info.circle", tint).pixmap(QSize(32, 32), QIcon::Disabled).toImage();
        int maxAlpha = 0;
        for (int y = 0; y < disabled.height(); ++y)
            for (int x = 0; x < disabled.width(); ++x)
                maxAlpha = qMax(maxAlpha, qAlpha(disabled.pixel(x, y)));
        // The strongest pixel is below half opacity, so the whole disabled icon is.
        QVERIFY(maxAlpha < 128);
    }

    void darkIsInferredFromTheWindowColour_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<bool>("dark");
        QTest::newRow("Fusion light") << test::lightPalette().color(QPalette::Window) << false;
        QTest::newRow("dark grey") << QColor(0x35, 0x35, 0x35) << true;
        QTest::newRow("black") << QColor(Qt::black) << true;
        // 0x81 is 129, one step above the middle value 128, and pins the limit from the light
        // side.
        QTest::newRow("just above mid grey") << QColor(0x81, 0x81, 0x81) << false;
        QTest::newRow("dark blue") << QColor(0x10, 0x20, 0x50) << true;
    }

    void darkIsInferredFromTheWindowColour() {
        QFETCH(QColor, window);
        QFETCH(bool, dark);
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        QCOMPARE(Appearance::isDark(palette), dark);
    }

    void appearanceFollowsApplicationPaletteChanges() {
        auto& appearance = Appearance::shared();
        QVERIFY(!appearance.isDark());
        QSignalSpy changed(&appearance, &Appearance::changed);
        test::applyScheme(Scheme::dark);
        QVERIFY(appearance.isDark());
        QPalette otherDark = test::darkPalette();
        otherDark.setColor(QPalette::Highlight, Qt::magenta);
        // Events are processed before the switch back to light, so a wrong extra signal for this
        // change would be counted below.
        QApplication::setPalette(otherDark); // still dark: no second signal
        QCoreApplication::processEvents();
        test::applyScheme(Scheme::light);
        // One signal for going dark and one for going light; the first argument of each carries
        // the new state.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed[0][0].toBool(), true);
        QCOMPARE(changed[1][0].toBool(), false);
    }

    void colourFollowsTheAppearance() {
        QPalette light = test::lightPalette(), dark = test::darkPalette();
        QCOMPARE(Brand::blue(light), QColor::fromRgbF(0.114f, 0.388f, 0.929f));
        QCOMPARE(Brand::blue(dark), QColor::fromRgbF(0.29f, 0.55f, 1.0f));
        QVERIFY(Brand::color(SystemColor::green, light) != Brand::color(SystemColor::green, dark));
        // The accent is taken from the palette's highlight, unlike the blue above, which has a
        // fixed value for each scheme.
        light.setColor(QPalette::Highlight, Qt::magenta);
        QCOMPARE(Brand::accent(light), QColor(Qt::magenta));
    }

    void labelTiersAreTextAtFallingOpacity() {
        const QPalette dark = test::darkPalette();
        const std::pair<LabelTier, double> tiers[] = {{LabelTier::primary, 0.85}, {LabelTier::secondary, 0.5},
                                                      {LabelTier::tertiary, 0.25}, {LabelTier::quaternary, 0.1}};
        for (auto [tier, alpha] : tiers) {
            QColor color = labelColor(dark, tier);
            QCOMPARE(color.rgb(), dark.color(QPalette::WindowText).rgb());
            // The tolerance is needed because a QColor stores its alpha rounded to an integer.
            QVERIFY(qAbs(color.alphaF() - alpha) < 0.01);
        }
        // The extra factor multiplies the tier's own opacity: 0.1 * 0.6 = 0.06.
        QVERIFY(qAbs(labelColor(dark, LabelTier::quaternary, 0.6).alphaF() - 0.06) < 0.01);
    }

    void figuresKeepTheirWidth() {
        QFont figures = Figures::font(QApplication::font());
        QVERIFY(Figures::hasEqualDigits(figures));
        QFontMetricsF metrics(figures);
        // The two texts differ only in their digits, 1 being narrow in many fonts, so equal widths
        // mean that a changing figure does not shift what stands beside it.
        QCOMPARE(metrics.horizontalAdvance("11.1 MB"), metrics.horizontalAdvance("88.8 MB"));
    }

};

SHRINKWELL_QTEST_MAIN(KitLookTest)
#include "KitLookTest.moc"
