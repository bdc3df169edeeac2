/*
 * Builds kit widgets from fixed data, lays them out in bare hosts and saves the result as
 * screenshots named "kit-...", with a few assertions on state that the pictures depend on.
 * Thumbnail views get their images from a scripted provider, so one clip has a picture and another
 * has none. The player test is the exception to fixed data: it opens a real clip, and has to run
 * the event loop until a seek and a frame have arrived. Hosts live on the stack and own the
 * widgets put in their layouts.
 */
#include "ScriptedThumbnails.h"
#include "ui/base/QtMainQueue.h"
#include "support/PlayerClips.h"
#include "ui/player/ModelPlayerSurface.h"
#include "ui/kit/ConsequenceNote.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/InspectorPreview.h"
#include "ui/kit/InspectorScaffold.h"
#include "ui/kit/KeyCap.h"
#include "ui/player/PlayerView.h"
#include "ui/kit/ResultCard.h"
#include "ui/kit/SavingsBar.h"
#include "ui/kit/SettingsTabButton.h"
#include "ui/kit/RiskBadge.h"
#include "ui/kit/StatusLabel.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/ThumbnailView.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace shrinkwell;
using test::ScriptedThumbnails;

namespace {

// A landscape with sky and ground, so scaling and cropping show in the screenshots.
QImage landscape(QSize size) {
    // A QImage made from a size starts with undefined pixels, so the sky is painted over the whole
    // rectangle before anything else.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x4a, 0x90, 0xd9));
    sky.setColorAt(1, QColor(0xcf, 0xe8, 0xff));
    painter.fillRect(image.rect(), sky);
    // At 320 by 180 the ground starts at row 120 and is 60 high, which takes it exactly to the
    // bottom edge.
    painter.fillRect(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 3), QColor(0x3c, 0x8d, 0x2f));
    painter.setBrush(QColor(0xff, 0xd3, 0x4e));
    // Without this the sun would get an outline in the painter's default pen. At 320 by 180 it is
    // centred on (240, 45) with a radius of 22, as 180 / 8 rounds down.
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(size.width() * 3 / 4, size.height() / 4), size.height() / 8, size.height() / 8);
    return image;
}

// Which symbols the gallery shows tinted, in which ink.
QWidget* symbolRow(const QList<std::pair<QString, Ink>>& symbols) {
    // The row is returned without a parent; the caller's layout has to adopt it, as addWidget does
    // below.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    for (const auto& [symbol, ink] : symbols) {
        auto* label = new SymbolLabel;
        label->set(symbol, ink, symbol, LabelTier::secondary);
        layout->addWidget(label);
    }
    // The stretch takes up the spare width, so the symbols stay packed at the left.
    layout->addStretch();
    return row;
}

} // namespace

class KitGalleryTest : public QObject {
    Q_OBJECT

private slots:
    void statusesRisksAndSymbols() {
        QWidget gallery;
        auto* layout = new QVBoxLayout(&gallery);
        auto* statuses = new QGridLayout;
        const StatusLabelKind kinds[] = {
            StatusLabelKind::encoding(0.426), StatusLabelKind::none(),      StatusLabelKind::queued(),
            StatusLabelKind::done(),          StatusLabelKind::failed(),    StatusLabelKind::cancelled(),
            StatusLabelKind::skipped(),       StatusLabelKind::processedEarlier(), StatusLabelKind::estimating(),
        };
        // Nine kinds fill a grid three wide: index / 3 is the row and index % 3 the column, so the
        // fifth kind, index 4, lands in the middle.
        int index = 0;
        for (const auto& kind : kinds) {
            auto* label = new StatusLabel;
            label->setKind(kind);
            statuses->addWidget(label, index / 3, index % 3);
            ++index;
        }
        // The grid had no parent widget while it was filled; adding it here makes the labels
        // children of the gallery, which then deletes them.
        layout->addLayout(statuses);

        auto* badges = new QHBoxLayout;
        for (const MediaRisk& risk : {MediaRisk::dolbyVision(84), MediaRisk::dolbyVisionKept(5), MediaRisk::hdr(),
                                      MediaRisk::slomo(), MediaRisk::cinematic(), MediaRisk::timelapse()}) {
            auto* badge = new RiskBadge;
            badge->setRisk(risk, MediaRisk::ShippedTools::present);
            badges->addWidget(badge);
        }
        badges->addStretch();
        layout->addLayout(badges);
        for (const MediaRisk& risk : {MediaRisk::dolbyVision(5), MediaRisk::hdr()}) {
            auto* note = new ConsequenceNote;
            note->setRisk(risk);
            layout->addWidget(note);
        }
        layout->addWidget(symbolRow({{"info.circle", LabelTier::secondary},
                                     {"exclamationmark.triangle.fill", SystemColor::orange},
                                     {"trash", SystemColor::red},
                                     {"square.grid.2x2", LabelTier::primary},
                                     {"gearshape", LabelTier::tertiary}}));
        gallery.resize(560, 260);
        QStringList paths = test::saveScreenshots(gallery, "kit-statuses");
        // Reading the second image back proves that its file was written and can be decoded.
        QVERIFY(!QImage(paths[1]).isNull());
    }

    void thumbnailsAndPreview() {
        // Declared before the gallery, so that it is destroyed after the views that were given its
        // address.
        ScriptedThumbnails provider;
        const MediaSource landscapeClip = MediaSource::file("/videos/landscape.mov");
        // The same clip is cached under two sizes; 96 matches the frame set on the thumbnails
        // below. The picture is 16:9 and that frame is square, so the view has to fit one to the
        // other.
        provider.putInCache(landscapeClip, 96, landscape({320, 180}));
        provider.putInCache(landscapeClip, 420, landscape({420, 236}));

        QWidget gallery;
        auto* layout = new QVBoxLayout(&gallery);
        auto* thumbnails = new QHBoxLayout;
        auto* loaded = new ThumbnailView(&provider);
        loaded->setFrameSize(96, 96);
        loaded->setCornerRadius(8);
        loaded->setSource(landscapeClip);
        auto* waiting = new ThumbnailView(&provider);
        waiting->setFrameSize(96, 96);
        waiting->setCornerRadius(8);
        // Nothing is cached for this source, so the view is caught while it has no picture; the
        // last check of this test relies on that.
        waiting->setSource(MediaSource::file("/videos/unknown.mov"));
        thumbnails->addWidget(loaded);
        thumbnails->addWidget(waiting);
        thumbnails->addStretch();
        layout->addLayout(thumbnails);

        auto* withImage = new InspectorPreview(&provider);
        withImage->setSource(landscapeClip);
        auto* withSymbol = new InspectorPreview(&provider);
        withSymbol->setSymbol("photo");
        // This source has no cached picture either, which leaves the preview with the symbol set
        // just before.
        withSymbol->setSource(MediaSource::photos("X/L0/001"));
        layout->addWidget(withImage);
        layout->addWidget(withSymbol);
        gallery.resize(320, 520);
        test::saveScreenshots(gallery, "kit-thumbnails");
        QVERIFY(!loaded->image().isNull());
        QVERIFY(waiting->image().isNull());
    }

    void inspectorWithCardsBarsAndKeys() {
        InspectorScaffold inspector;
        // The sizes give a saving of 1,228,000,000, about 67% of the original.
        inspector.addContent(new ResultCard({.title = "This Video",
                                             .before = 1'840'000'000,
                                             .after = 612'000'000,
                                             .info = "The copy keeps the quality target; see Settings → Advanced."}));
        // The rough variant, with its own verb and a note on what is missing: 420 million down to
        // 180 million saves 240 million, about 57%.
        inspector.addContent(new ResultCard({.title = "Estimate",
                                             .before = 420'000'000,
                                             .after = 180'000'000,
                                             .isRough = true,
                                             .verb = "Would save",
                                             .missing = "2 videos are not on this computer and are left out."}));
        // Here the result is bigger than the original, by 250,000 or 25%, so the card has no
        // saving to show.
        inspector.addContent(new ResultCard({.title = "Larger", .before = 1'000'000, .after = 1'250'000}));
        auto* bars = new QWidget;
        auto* barColumn = new QVBoxLayout(bars);
        // Both ends of the range and a value between them: an empty bar, a partly filled one and a
        // full one.
        for (double fraction : {0.0, 0.35, 1.0}) {
            auto* bar = new SavingsBar;
            bar->setBarHeight(8);
            bar->setFraction(fraction);
            barColumn->addWidget(bar);
        }
        inspector.addContent(bars);
        auto* keys = new QWidget;
        auto* keyRow = new QHBoxLayout(keys);
        for (const char* key : {"Space", "Ctrl", "1", "⏎"})
            keyRow->addWidget(new KeyCap(key));
        keyRow->addWidget(new QLabel("to preview"));
        keyRow->addStretch();
        inspector.addContent(keys);
        inspector.addContent(new ExplainedText("Copies go to the output folder chosen in Settings → Storage."));
        inspector.footer()->addWidget(new QPushButton("Compress 3 Videos"));
        inspector.resize(340, 760);
        test::saveScreenshots(inspector, "kit-inspector");
    }

    void infoPopover() {
        QWidget host;
        auto* layout = new QHBoxLayout(&host);
        auto* info = new InfoButton("The estimate assumes the quality target in Settings → General. "
                                    "Change where copies go in Settings → Storage.",
                                    "Show Log", [] {});
        layout->addWidget(new QLabel("Savings"));
        layout->addWidget(info);
        host.resize(200, 40);
        test::renderWidget(host);
        info->click();
        // QVERIFY leaves the test when it fails, so the popover is dereferenced only once the
        // button reports it as shown.
        QVERIFY(info->isShown());
        test::saveScreenshots(*info->popover(), "kit-info-popover");
    }

    void playerWithControls() {
        auto clip = test::playerClip();
        // Without a clip there is nothing to decode, so the test is reported as skipped and not as
        // failed.
        if (clip.empty()) QSKIP("ffmpeg could not make the test clip.");
        // Each object here is handed to a later one: the queue to the player, the player to the
        // surface, the surface to the view. Locals are destroyed in reverse, so each outlives its
        // user; keep this order.
        QtMainQueue main(qApp);
        Player player(main);
        ModelPlayerSurface surface(player);
        PlayerView view(PlayerView::Controls::floating);
        view.resize(360, 240);
        view.setPlayer(&surface);
        player.open(clip);
        bool shown = false;
        player.seek(1.0, true, [&](bool ok) { shown = ok; });
        // The waiting macro keeps running the event loop until the seek's callback has set the
        // flag. The frame is awaited separately below, since a finished seek alone does not show
        // that the mailbox holds a picture.
        QTRY_VERIFY_WITH_TIMEOUT(shown, test::workLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!surface.frames().latest().isNull(), test::workLimitMs);
        // Lets events still pending reach the view before it is saved.
        QCoreApplication::processEvents();
        test::saveScreenshots(view, "kit-player");
    }
};

SHRINKWELL_QTEST_MAIN(KitGalleryTest)
#include "KitGalleryTest.moc"
