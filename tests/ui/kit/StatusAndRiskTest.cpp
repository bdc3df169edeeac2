/*
 * Checks what users read and see of an item's state and of its media risks: wording, symbol,
 * colour and accessible name. The table-driven tests come in pairs: a _data slot fills the rows,
 * and Qt Test runs the slot of the matching name once per row, with QFETCH reading the columns by
 * name. For the status label and the risk badge the static lookups are compared first, then a live
 * widget given the same value, so the two cannot drift apart. Ink and wrapping are checked on
 * widgets directly.
 */
#include "ui/kit/ConsequenceNote.h"
#include "ui/kit/RiskBadge.h"
#include "ui/kit/StatusLabel.h"
#include "ui/support/QtTestMain.h"

using namespace shrinkwell;
using Case = StatusLabelKind::Case;

// Test columns travel as QVariant, so the types must be declared as metatypes before addColumn and
// QFETCH use them.
Q_DECLARE_METATYPE(StatusLabelKind)
Q_DECLARE_METATYPE(MediaRisk)

class StatusAndRiskTest : public QObject {
    Q_OBJECT

private slots:
    void statusReadsAsItsKind_data() {
        QTest::addColumn<StatusLabelKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        // 0.426 is 42.6%, so the row tells rounding (43%) from cutting off (42%).
        QTest::newRow("encoding rounds") << StatusLabelKind::encoding(0.426) << "43%" << "";
        QTest::newRow("encoding complete") << StatusLabelKind::encoding(1.0) << "100%" << "";
        // A fraction below zero is held at the bottom of the range: -0.2 reads 0%, not -20%.
        QTest::newRow("encoding below zero") << StatusLabelKind::encoding(-0.2) << "0%" << "";
        QTest::newRow("none") << StatusLabelKind::none() << "—" << "";
        QTest::newRow("queued") << StatusLabelKind::queued() << "Queued" << "clock";
        QTest::newRow("done") << StatusLabelKind::done() << "Done" << "checkmark.circle.fill";
        QTest::newRow("failed") << StatusLabelKind::failed() << "Failed" << "xmark.octagon.fill";
        QTest::newRow("cancelled") << StatusLabelKind::cancelled() << "Cancelled" << "stop.circle";
        // The text differs from the kind's name here: a skipped item reads as kept.
        QTest::newRow("skipped") << StatusLabelKind::skipped() << "Kept as Is" << "minus.circle";
        QTest::newRow("processed earlier") << StatusLabelKind::processedEarlier() << "Processed" << "checkmark.circle";
        QTest::newRow("estimating") << StatusLabelKind::estimating() << "Estimating" << "";
    }

    void statusReadsAsItsKind() {
        QFETCH(StatusLabelKind, kind);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        QCOMPARE(StatusLabel::text(kind), text);
        QCOMPARE(StatusLabel::symbol(kind), symbol);
        StatusLabel label;
        label.setKind(kind);
        // setKind must carry the text over to the accessible name as well, which is what a screen
        // reader speaks.
        QCOMPARE(label.accessibleName(), text);
    }

    // Only the coloured symbols make the text primary; the rest stays as quiet as its symbol.
    void statusInksFollowTheSymbol() {
        StatusLabel label;
        // The inks are read from the label's inner SymbolLabel, found by type among its children;
        // without one the test stops here instead of using a null pointer.
        auto* text = label.findChild<SymbolLabel*>();
        QVERIFY(text);
        const std::tuple<StatusLabelKind, Ink, Ink> cases[] = {
            {StatusLabelKind::done(), SystemColor::green, LabelTier::primary},
            {StatusLabelKind::failed(), SystemColor::red, LabelTier::primary},
            {StatusLabelKind::queued(), LabelTier::secondary, LabelTier::secondary},
            {StatusLabelKind::none(), LabelTier::tertiary, LabelTier::tertiary},
        };
        // One label goes through the cases in turn, so each kind must replace both inks the last
        // one left: queued comes after failed and must lose the red symbol and the primary text.
        for (const auto& [kind, symbolInk, textInk] : cases) {
            label.setKind(kind);
            QVERIFY(text->symbolInk() == symbolInk);
            QVERIFY(text->textInk() == textInk);
        }
        // The label comes from the tertiary inks of none, so a secondary text here proves that
        // encoding sets its own.
        label.setKind(StatusLabelKind::encoding(0.5));
        QVERIFY(text->textInk() == Ink(LabelTier::secondary));
    }

    void riskBadgeTitleAndColour_data() {
        QTest::addColumn<MediaRisk>("risk");
        QTest::addColumn<QString>("title");
        // The colour is carried as an int, cast the same way here and in the comparison, as
        // SystemColor is not declared as a metatype above.
        QTest::addColumn<int>("color");
        // A two-digit profile is the profile and its sub-profile: 84 is shown as 8.4, while the
        // single digit 5 in the next row stays 5.
        QTest::newRow("lost Dolby Vision 8.4") << MediaRisk::dolbyVision(84) << "Dolby Vision 8.4" << int(SystemColor::orange);
        QTest::newRow("kept Dolby Vision 5") << MediaRisk::dolbyVisionKept(5) << "Dolby Vision 5" << int(SystemColor::purple);
        QTest::newRow("HDR") << MediaRisk::hdr() << "HDR" << int(SystemColor::purple);
        QTest::newRow("Slo-mo") << MediaRisk::slomo() << "Slo-mo" << int(SystemColor::blue);
        QTest::newRow("Cinematic") << MediaRisk::cinematic() << "Cinematic" << int(SystemColor::blue);
        QTest::newRow("Time-lapse") << MediaRisk::timelapse() << "Time-lapse" << int(SystemColor::blue);
    }

    void riskBadgeTitleAndColour() {
        QFETCH(MediaRisk, risk);
        QFETCH(QString, title);
        QFETCH(int, color);
        QCOMPARE(RiskBadge::title(risk), title);
        QCOMPARE(int(RiskBadge::color(risk)), color);
        RiskBadge badge;
        badge.setRisk(risk, MediaRisk::ShippedTools::present);
        QCOMPARE(badge.accessibleName(), title);
        // The expected tooltip takes its second half from the risk itself, so this checks how
        // title and consequence are joined, not the wording. Both calls need the same ShippedTools
        // value.
        QCOMPARE(badge.toolTip(),
                 title + ": " + QString::fromStdString(risk.consequence(MediaRisk::ShippedTools::present)));
    }

    void consequenceNoteTexts_data() {
        QTest::addColumn<MediaRisk>("risk");
        // The rows hold just the end of each note, the part that differs between profiles; the
        // opening shared by the lost Dolby Vision notes is checked in the test itself.
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("profile 5 has no base layer")
            << MediaRisk::dolbyVision(5) << "so colours of the copy will be wrong." << "exclamationmark.circle.fill";
        QTest::newRow("profile 8.1 keeps base HDR")
            << MediaRisk::dolbyVision(81) << "but without per-frame tone mapping." << "exclamationmark.circle.fill";
        QTest::newRow("kept Dolby Vision") << MediaRisk::dolbyVisionKept(84) << "Dolby Vision is kept" << "info.circle";
        QTest::newRow("HDR") << MediaRisk::hdr() << "HDR is preserved" << "info.circle";
        QTest::newRow("Time-lapse") << MediaRisk::timelapse() << "Time-lapse is kept" << "info.circle";
    }

    void consequenceNoteTexts() {
        QFETCH(MediaRisk, risk);
        QFETCH(QString, ending);
        QFETCH(QString, symbol);
        ConsequenceNote note;
        note.setRisk(risk);
        QVERIFY2(note.text().endsWith(ending), qPrintable(note.text()));
        QCOMPARE(note.symbol(), symbol);
        // The profile 5 and 8.1 rows must both open with this sentence and then go on to their own
        // ending.
        if (risk.kind == MediaRisk::Kind::dolbyVision)
            QVERIFY(note.text().startsWith("The Dolby Vision layer will be lost: only iPhone profile 8.4 (HLG) is carried over. "));
    }

    // A long note wraps: never cut, it grows taller as it gets narrower.
    void consequenceNoteWraps() {
        ConsequenceNote note;
        note.setRisk(MediaRisk::dolbyVision(5));
        QVERIFY(note.hasHeightForWidth());
        // The factor asks for real wrapping and not a pixel of difference: a note 20 px high at
        // width 2000 would have to be over 40 px high at 150.
        QVERIFY(note.heightForWidth(150) > 2 * note.heightForWidth(2000));
    }
};

SHRINKWELL_QTEST_MAIN(StatusAndRiskTest)
#include "StatusAndRiskTest.moc"
