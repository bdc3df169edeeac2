// One line of the variant list: what the original's row and a sample's row offer, and the titles
// of the frame-rate choices.
#include "ui/compare/VariantRow.h"
#include "ui/support/QtTestMain.h"

#include <QComboBox>
#include <QToolButton>
#include <QtTest>

namespace shrinkwell {

class VariantRowTest : public QObject {
    Q_OBJECT

private slots:
    void originalRowOffersNothingToChange() {
        VariantRow row;
        // Both permissions are granted, so the hidden buttons below can only follow from the
        // variant being the original.
        row.set({.index = 1, .variant = {"o", true, {}, QualityLevel::standard}, .canRemove = true, .canEnqueue = true});
        // Children of a window that was never shown report isVisible() as false, so without this
        // the three checks would pass whatever the row does.
        row.show();
        QVERIFY(!row.qualityPicker()->isVisible());
        QVERIFY(!row.queueButton()->isVisible());
        QVERIFY(!row.removeButton()->isVisible());
    }

    void sampleRowOffersItsChoices() {
        ComparisonVariant v{"s", false, {}, QualityLevel::automatic};
        v.output.resolution = OutputResolution::p1080;
        v.output.frameRate = FrameRateLimit::custom;
        v.output.customFrameRate = 29.97;
        VariantRow row;
        row.set({.index = 2, .variant = v, .sourceShortSide = 1080, .sourceFrameRate = 60, .plannedEncoder = "x265",
                 .canRemove = false, .canEnqueue = false});
        row.show();
        QCOMPARE(row.qualityPicker()->count(), 3);
        // The automatic level has no entry of its own: it appears as Medium among the three.
        QCOMPARE(row.qualityPicker()->currentText(), QString("Medium"));
        QStringList resolutions;
        for (int i = 0; i < row.resolutionPicker()->count(); ++i) resolutions << row.resolutionPicker()->itemText(i);
        // The chosen 1080p equals the source's short side, yet it is still listed, after the
        // smaller sizes.
        QCOMPARE(resolutions, (QStringList{"Original", "720p", "480p", "1080p"}));
        QCOMPARE(row.frameRatePicker()->currentText(), QString("≤ 29.97 fps"));
        QCOMPARE(row.frameRatePicker()->itemText(1), QString("≤ 50 fps"));
        QVERIFY(!row.queueButton()->isVisible());
        QVERIFY(row.removeButton()->isVisible());
        // A refused removal leaves the button in view but disabled, with the reason as its
        // tooltip, whereas a refused enqueue hides its button.
        QVERIFY(!row.removeButton()->isEnabled());
        QCOMPARE(row.removeButton()->toolTip(), QString("At least one sample is needed"));

        QSignalSpy edits(&row, &VariantRow::edited);
        row.resolutionPicker()->setCurrentIndex(1);
        // QComboBox sends activated only for a user's choice, so setCurrentIndex alone does not
        // report it and the test emits the signal itself. Index 1 is 720p in the list above, and
        // exactly one edit must come out.
        Q_EMIT row.resolutionPicker()->activated(1);
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits[0][0].value<ComparisonVariant>().output.resolution, OutputResolution::p720);
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::VariantRowTest)
#include "VariantRowTest.moc"
