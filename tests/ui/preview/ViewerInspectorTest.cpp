// The inspector column beside the main window's viewer: while the viewer shows the selected item,
// the viewer's picture, result and quality list stand for the inspector's and its queue button
// queues through the viewer; Delete Original waits until the viewer is closed.
#include "PreviewFixture.h"
#include "ui/base/UiContext.h"
#include "ui/base/ViewerModel.h"
#include "ui/browser/DeleteOriginalButton.h"
#include "ui/inspector/MediaInspector.h"
#include "ui/inspector/PreviewSection.h"
#include "ui/kit/InspectorPreview.h"
#include "ui/kit/ResultCard.h"
#include "ui/preview/PreviewQualityList.h"
#include "ui/preview/ViewerPreview.h"
#include "ui/support/QtTestMain.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace shrinkwell {

namespace {

QPushButton* buttonNamed(QWidget* root, const QString& name) {
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->objectName() == name && b->isVisibleTo(root)) return b;
    return nullptr;
}

// Parts that were just replaced linger hidden until deleted: only what shows counts.
template <typename T> T* shown(QWidget* root, const QString& name = {}) {
    for (auto* w : root->findChildren<T*>(name))
        if (w->isVisibleTo(root)) return w;
    return nullptr;
}

// Present in a part that shows, even when the widget hides itself for now.
template <typename T> bool has(QWidget* root) {
    for (auto* w : root->findChildren<T*>())
        if (w->parentWidget() == root || w->parentWidget()->isVisibleTo(root)) return true;
    return false;
}

} // namespace

class ViewerInspectorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theInspectorGivesWayToTheViewerShowingItsItem() {
        test::PreviewFixture f;
        const UiContext context{.mainQueue = &f.main, .model = f.model.get()};
        ViewerModel viewer;
        viewer.setModel(f.model.get());
        viewer.setSection(SidebarSection::photos);
        viewer.setControllerFactory([&](AppModel&) -> std::unique_ptr<ViewerController> {
            return std::make_unique<ViewerPreview>(context, viewer, f.controller());
        });
        InspectorEnvironment env = f.environment();
        env.viewer = &viewer;
        env.previewSelection = [&viewer] { viewer.openSelection(); };
        QSignalSpy opens(&viewer, &ViewerModel::openSelectionRequested);
        MediaInspector inspector(env);
        inspector.resize(380, 1000);
        const MediaItem photo = test::PreviewFixture::photo();
        const MediaItem other(test::stillPhoto("OTHER/L0/001", "IMG_3.JPG", "public.jpeg", 3'000'000));

        // Closed: the inspector's own picture, choice and buttons; the picture opens the viewer.
        inspector.show({photo}, MediaInspector::Loading::no, SelectionList::photos);
        inspector.rebuildNow();
        auto* column = inspector.content();
        QVERIFY(has<InspectorPreview>(column) && shown<QWidget>(column, "photoQuality"));
        QVERIFY(buttonNamed(column, "addToQueue") && has<DeleteOriginalButton>(column));
        shown<InspectorPreview>(column)->click();
        QCOMPARE(opens.count(), 1);

        // The viewer shows this photo.
        viewer.showPreview(photo.source, photo);
        inspector.updateNow();
        column = inspector.content();
        QVERIFY2(!has<InspectorPreview>(column) && !has<ResultCard>(column), "the stage is the picture and the result");
        auto* list = shown<PreviewQualityList>(column);
        QVERIFY2(list && !shown<QWidget>(column, "photoQuality"), "the viewer's list replaces the choice");
        QVERIFY(!list->compareButton() || !list->compareButton()->isVisibleTo(list));
        QPushButton* queue = buttonNamed(column, "viewerAddToQueue");
        QVERIFY(queue && !buttonNamed(column, "addToQueue"));
        QCOMPARE(queue->text(), QString("Add to Queue \u00B7 Balanced"));
        // The viewer's session chose Smaller: the button follows.
        viewer.controller()->preview()->session().choose(PreviewSession::Choice::photo(PhotoQuality::smaller));
        QCOMPARE(queue->text(), QString("Add to Queue \u00B7 Smaller"));
        QVERIFY2(!has<DeleteOriginalButton>(column), "no Delete Original while the viewer is open");
        viewer.openSelection();
        QCOMPARE(opens.count(), 1);

        // The viewer shows another item: the inspector's own parts return, Delete Original does not.
        viewer.showPreview(other.source, other);
        inspector.updateNow();
        column = inspector.content();
        QVERIFY(has<InspectorPreview>(column) && shown<QWidget>(column, "photoQuality"));
        QVERIFY(buttonNamed(column, "addToQueue") && !has<DeleteOriginalButton>(column));

        // A video the viewer shows: no picture, the viewer's list in place of the quality picker.
        auto video = test::libraryVideo("VIDEO/L0/001", "IMG_0042.MOV", 80'000'000, test::streamFacts(1920, 1080, 30));
        viewer.showPreview(video.source, video);
        inspector.show({video}, MediaInspector::Loading::no, SelectionList::videos);
        inspector.rebuildNow();
        column = inspector.content();
        auto* top = shown<PreviewSection>(column);
        QVERIFY(top && !top->picture());
        QVERIFY(shown<PreviewQualityList>(column) && !shown<QWidget>(column, "videoQuality"));
        QVERIFY(!has<DeleteOriginalButton>(column));

        // Closed again: everything of the inspector's own is back at once.
        viewer.close(ViewerModel::Reveal::no);
        column = inspector.content();
        QVERIFY(shown<PreviewSection>(column)->picture());
        QVERIFY(shown<QWidget>(column, "videoQuality") && has<DeleteOriginalButton>(column));
        QVERIFY(!shown<PreviewQualityList>(column));
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::ViewerInspectorTest)
#include "ViewerInspectorTest.moc"
