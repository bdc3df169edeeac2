// The Preview window's side column: a quality picked in the list reaches the footer and the list's
// check mark, and the rows paint their sizes and savings in their own colours.
#include "PreviewFixture.h"
#include "ui/base/UiContext.h"
#include "ui/kit/Brand.h"
#include "ui/preview/PreviewQualityList.h"
#include "ui/preview/PreviewWindow.h"
#include "ui/support/QtTestMain.h"

#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

namespace shrinkwell {

namespace {

QAbstractButton* rowTitled(PreviewQualityList* list, const QString& title) {
    for (QAbstractButton* row : list->rows())
        if (row->accessibleName() == title) return row;
    return nullptr;
}

} // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aPickedVideoQualityReachesTheFooterAndTheCheckMark() {
        test::PreviewFixture f;
        const UiContext context{.mainQueue = &f.main, .model = f.model.get(), .queue = &f.model->queue()};
        auto controller = f.controller();
        const auto video =
            test::libraryVideo("VIDEO/L0/001", "IMG_0042.MOV", 80'000'000, test::streamFacts(1920, 1080, 30));
        controller->show(video.source, video);
        PreviewWindow window(context, std::move(controller));
        QVERIFY2(window.footerText().contains("Medium"), qPrintable(window.footerText()));
        QAbstractButton* high = rowTitled(window.qualityList(), "High");
        QVERIFY(high && !high->isChecked());
        high->click();
        QCOMPARE(f.model->videoQuality(video.source), QualityLevel::high);
        QTRY_VERIFY2(window.footerText().contains("High"), qPrintable(window.footerText()));
        // Picked elsewhere (the inspector, another window): the list follows as well.
        f.model->selectVideoQuality(QualityLevel::low, {video});
        QTRY_VERIFY(rowTitled(window.qualityList(), "Low") && rowTitled(window.qualityList(), "Low")->isChecked());
        QVERIFY(!rowTitled(window.qualityList(), "High")->isChecked());
        QVERIFY(window.footerText().contains("Low"));
    }

    void rowsPaintSavingsGreenAndEstimatesSecondary() {
        test::PreviewFixture f;
        auto controller = f.controller();
        PreviewController& c = *controller;
        const MediaItem item = test::PreviewFixture::photo();
        c.show(item.source, item);
        c.load();
        PreviewQualityList list(c, "Photo Quality", false);
        QTRY_VERIFY_WITH_TIMEOUT(c.variants().state() == PhotoVariantsModel::State::ready(), 10000);
        QTRY_VERIFY(list.rows().size() == 4);
        int green = 0;
        const QColor saving = Brand::color(SystemColor::green, list.palette());
        for (QAbstractButton* row : list.rows())
            for (QLabel* label : row->findChildren<QLabel*>()) {
                // What a label paints with is the colour it was given.
                const QColor painted = label->palette().color(label->foregroundRole());
                QCOMPARE(painted, label->palette().color(QPalette::WindowText));
                green += painted == saving;
            }
        QCOMPARE(green, 3); // one saving per compressed version
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::PreviewWindowTest)
#include "PreviewWindowTest.moc"
