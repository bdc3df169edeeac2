/*
 * Checks that a thumbnail view and the inspector's preview show the picture of their current
 * source, and not one that arrives late for an earlier source. Setting a source looks in the
 * provider's cache and may add a request; the test then answers that request by its index, which
 * runs the stored callback at once, so no event loop is needed. Requests are numbered from 0 in
 * the order they were made. The provider is declared before the view in each test, so it outlives
 * the view that points to it.
 */
#include "ScriptedThumbnails.h"
#include "ui/kit/InspectorPreview.h"
#include "ui/kit/ThumbnailView.h"
#include "ui/support/QtTestMain.h"

#include <QAction>
#include <QSignalSpy>

using namespace shrinkwell;
using test::ScriptedThumbnails;

// Lets the signal spy's recorded argument be read back as a MediaSource in the context menu test.
Q_DECLARE_METATYPE(MediaSource)

namespace {
const MediaSource clipA = MediaSource::file("/videos/a.mov");
const MediaSource clipB = MediaSource::photos("B/L0/001");
// Three plain colours tell which answer landed, as QImage compares by content. Unlike QPixmap,
// QImage can be made before the application object exists, so these can be constants of the file.
const QImage red = ScriptedThumbnails::picture(Qt::red), blue = ScriptedThumbnails::picture(Qt::blue),
             green = ScriptedThumbnails::picture(Qt::green);
} // namespace

class ThumbnailViewTest : public QObject {
    Q_OBJECT

private slots:
    void cachedThumbnailShowsWithoutAsking() {
        ScriptedThumbnails provider;
        provider.putInCache(clipA, 120, red);
        ThumbnailView view(&provider);
        // The frame comes before the source because it decides the side looked up: the larger of
        // 120 and 80 is 120, the side the picture was cached under.
        view.setFrameSize(120, 80);
        view.setSource(clipA);
        QCOMPARE(view.image(), red);
        QVERIFY(provider.requests.empty());
    }

    void uncachedThumbnailAsksForTheLargerSide() {
        ScriptedThumbnails provider;
        ThumbnailView view(&provider);
        view.setFrameSize(60, 90);
        view.setSource(clipA);
        QVERIFY(view.image().isNull());
        QCOMPARE(provider.requests.size(), size_t(1));
        QCOMPARE(provider.requests[0].side, 90);
        provider.answer(0, red);
        QCOMPARE(view.image(), red);
    }

    // The old item's late answer must never land on the new item.
    void changingTheSourceClearsAndDropsTheOldAnswer() {
        ScriptedThumbnails provider;
        ThumbnailView view(&provider);
        // Nothing is cached, so each change of source asks: request 0 is for the first clipA, 1
        // for clipB, 2 for clipA again.
        view.setSource(clipA);
        provider.answer(0, red);
        view.setSource(clipB);
        QVERIFY(view.image().isNull());
        QVERIFY(!provider.requests[1].cancelled);
        view.setSource(clipA);
        QVERIFY(provider.requests[1].cancelled);
        // The callback is called directly because answer() would turn blue into a null image for a
        // cancelled request, and the view's own guard would go untested.
        provider.requests[1].done(blue); // a provider that answers anyway
        QVERIFY(view.image().isNull());
        provider.answer(2, green);
        QCOMPARE(view.image(), green);
    }

    void resizingKeepsTheImageAndDoesNotReload() {
        ScriptedThumbnails provider;
        ThumbnailView view(&provider);
        view.setSource(clipA);
        provider.answer(0, red);
        view.setFrameSize(200, 200);
        // The same source set again at a new size must neither clear the picture nor add a
        // request.
        view.setSource(clipA);
        QCOMPARE(view.image(), red);
        QCOMPARE(provider.requests.size(), size_t(1));
    }

    void noThumbnailKeepsTheSymbol() {
        ScriptedThumbnails provider;
        ThumbnailView view(&provider);
        view.setSource(clipA);
        // A null image is the provider's way of saying it has no thumbnail.
        provider.answer(0, QImage());
        QVERIFY(view.image().isNull());
    }

    void answerAfterTheViewIsGoneIsDropped() {
        ScriptedThumbnails provider;
        {
            // The inner scope destroys the view while the provider still holds its callback.
            ThumbnailView view(&provider);
            view.setSource(clipA);
        }
        provider.requests[0].done(red); // must not touch the destroyed view
        QVERIFY(provider.requests[0].cancelled);
    }

    void previewShowsTheSmallCachedSideThenTheLargeAnswer() {
        ScriptedThumbnails provider;
        provider.putInCache(clipA, 160, red);
        InspectorPreview preview(&provider);
        preview.setSource(clipA);
        QCOMPARE(preview.image(), red);
        QCOMPARE(provider.requests.size(), size_t(1));
        // The cached picture of side 160 is a stopgap: the preview still asks for side 420, and
        // that answer replaces it.
        QCOMPARE(provider.requests[0].side, 420);
        provider.answer(0, blue);
        QCOMPARE(preview.image(), blue);
    }

    void previewPrefersTheLargestCachedSide() {
        ScriptedThumbnails provider;
        provider.putInCache(clipA, 160, red);
        // With 160 and 256 both cached, blue can come only from the larger one.
        provider.putInCache(clipA, 256, blue);
        InspectorPreview preview(&provider);
        preview.setSource(clipA);
        QCOMPARE(preview.image(), blue);
    }

    void previewOfAnotherItemNeverShowsTheOldPicture() {
        ScriptedThumbnails provider;
        InspectorPreview preview(&provider);
        preview.setSource(clipA);
        provider.answer(0, red);
        preview.setSource(clipB);
        QVERIFY(preview.image().isNull());
        provider.putInCache(clipA, 420, red);
        // The preview asks again even though side 420 is now cached; this is request 2, answered
        // below.
        preview.setSource(clipA);
        QCOMPARE(preview.image(), red);
        // Whether this delivers green or, for a cancelled request, a null image, A's picture must
        // stay.
        provider.answer(1, green); // B's answer, after A came back
        QCOMPARE(preview.image(), red);
        provider.answer(2, QImage()); // nothing made: the cached picture stays
        QCOMPARE(preview.image(), red);
    }

    void pressingAsksForThePreviewAndOpensNoWindow() {
        ScriptedThumbnails provider;
        InspectorPreview preview(&provider);
        preview.setSource(clipA);
        QSignalSpy previewSelection(&preview, &InspectorPreview::previewSelection);
        QSignalSpy openWindow(&preview, &InspectorPreview::openWindow);
        // mouseClick presses the widget's centre by default, so the size is set first.
        preview.resize(300, 180);
        QTest::mouseClick(&preview, Qt::LeftButton);
        QCOMPARE(previewSelection.size(), 1);
        QCOMPARE(openWindow.size(), 0);
    }

    void contextMenuOpensAWindowForThisItem() {
        ScriptedThumbnails provider;
        InspectorPreview preview(&provider);
        preview.setSource(clipB);
        QSignalSpy openWindow(&preview, &InspectorPreview::openWindow);
        QSignalSpy previewSelection(&preview, &InspectorPreview::previewSelection);
        QCOMPARE(preview.actions().size(), 1);
        QCOMPARE(preview.actions()[0]->text(), "Open in New Window");
        preview.actions()[0]->trigger();
        QCOMPARE(openWindow.size(), 1);
        // The first index is the emission, the second its argument: the signal must name the item
        // being previewed.
        QCOMPARE(openWindow[0][0].value<MediaSource>(), clipB);
        QCOMPARE(previewSelection.size(), 0);
    }
};

SHRINKWELL_QTEST_MAIN(ThumbnailViewTest)
#include "ThumbnailViewTest.moc"
