#include "ui/collection/PictureCuts.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QtTest>

#include <vector>

using namespace shrinkwell;

namespace {

constexpr int side = 160;
const QSizeF cell(100, 56);

// The cut of `image` for row `id` once it is made (null if it is not there within the limit).
QImage cutOf(PictureCuts& cuts, const QImage& image, const std::string& id) {
    if (const QImage at = cuts.picture(image, cell, 1, false, id, PictureCuts::Cut::now); !at.isNull()) return at;
    if (!QTest::qWaitFor([&] { return cuts.underWay() == 0; }, test::workLimitMs)) return {};
    return cuts.picture(image, cell, 1, false, id, PictureCuts::Cut::none);
}

} // namespace

class PictureCutsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The thumbnail caches decide how long a thumbnail lives: a kept cut must not hold it after
    // they let it go, or the cuts keep every thumbnail a long scroll ever showed.
    void aKeptCutHoldsNoThumbnail() {
        PictureCuts cuts;
        struct Pixels {
            std::vector<uchar> bytes = std::vector<uchar>(std::size_t(side) * side * 4, 200);
            bool* freed;
        };
        bool freed = false;
        auto* pixels = new Pixels{.freed = &freed};
        QImage thumbnail(pixels->bytes.data(), side, side, side * 4, QImage::Format_RGBA8888,
                         [](void* held) {
                             auto* p = static_cast<Pixels*>(held);
                             *p->freed = true;
                             delete p;
                         },
                         pixels);
        QVERIFY(!cutOf(cuts, thumbnail, "row").isNull());
        thumbnail = QImage();
        QVERIFY(QTest::qWaitFor([&] { return freed; }, test::workLimitMs));
        QVERIFY(cuts.keptKiB() > 0);
    }

    // A later thumbnail may be made at a freed one's address with the same size: it gets its own
    // cut, never the one of the picture that was there before.
    void aNewPictureAtAFreedAddressIsCutAfresh() {
        PictureCuts cuts;
        std::vector<uchar> pixels(std::size_t(side) * side * 4);
        const struct {
            const char* name;
            QColor colour;
        } pictures[] = {{"red", Qt::red}, {"blue", Qt::blue}, {"green", Qt::green}};
        for (const auto& picture : pictures) {
            QImage thumbnail(pixels.data(), side, side, side * 4, QImage::Format_RGBA8888);
            thumbnail.fill(picture.colour);
            const QImage cut = cutOf(cuts, thumbnail, "row");
            QVERIFY2(!cut.isNull(), picture.name);
            QCOMPARE(cut.pixelColor(cut.width() / 2, cut.height() / 2), picture.colour);
        }
    }
};

SHRINKWELL_QTEST_MAIN(PictureCutsTest)
#include "PictureCutsTest.moc"
