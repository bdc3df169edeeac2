// The main window's viewer: Delete moves the shown library item only after our confirmation, and
// then steps on; without a list that can delete, or on a finished job's result, it only beeps.
#include "PreviewFixture.h"
#include "ui/base/UiContext.h"
#include "ui/base/ViewerModel.h"
#include "ui/browser/DeletionConfirmation.h"
#include "ui/preview/ViewerPreview.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QKeyEvent>
#include <QtTest>

namespace shrinkwell {

class ViewerPreviewTest : public QObject {
    Q_OBJECT

    static void press(QWidget* to, int key, bool repeat = false) {
        // The event is built by hand so that its auto-repeat flag can be set, and sendEvent
        // delivers it before returning, so the counters can be compared on the next line.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(to, &event);
    }

private Q_SLOTS:
    void deleteAsksFirstAndThenStepsOn() {
        test::PreviewFixture f;
        const UiContext context = f.context();
        ViewerModel viewer;
        viewer.setSection(SidebarSection::photos);

        const MediaItem first = test::PreviewFixture::photo();
        const MediaSource second = MediaSource::photos("SECOND/L0/001");
        const std::vector<MediaSource> rows{first.source, second};
        std::vector<std::string> removed;
        PreviewNavigator::List list;
        // The callbacks read rows by reference, and rows never changes: a removed item keeps its
        // index, so stepping on from index 0 must reach second at index 1.
        list.count = [&] { return int(rows.size()); };
        list.source = [&](int at) -> std::optional<MediaSource> {
            if (at < 0 || at >= int(rows.size())) return std::nullopt;
            return rows[std::size_t(at)];
        };
        list.index = [&](const std::string& key) -> std::optional<int> {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].itemKey() == key) return int(i);
            return std::nullopt;
        };
        // Reports success at once by calling deleted, so the preview can step on within the key
        // press; removed keeps the keys for comparison.
        list.remove = [&](const std::string& key, std::function<void()> deleted) {
            removed.push_back(key);
            deleted();
        };
        auto attachment = f.model->previewNavigator().attach(list);

        ViewerPreview preview(context, viewer, f.controller());
        QWidget* stage = preview.stage();
        stage->resize(640, 480);
        stage->show();
        QVERIFY(QTest::qWaitForWindowExposed(stage));
        preview.show(first.source, first);

        int asked = 0;
        bool answer = false;
        // Stands in for the confirmation dialog: it counts each question and agrees only if answer
        // is true and the summary names exactly one item.
        DeletionConfirmation::setAsker([&](const DeletionSummary& summary) {
            ++asked;
            return summary.count() == 1 && answer;
        });
        press(stage, Qt::Key_Delete);
        QCOMPARE(asked, 1);
        QVERIFY2(removed.empty(), "Cancel moves nothing");

        answer = true;
        // Backspace has to act as Delete does. This time the question is confirmed: asked goes
        // from 1 to 2, the first item's key is recorded and the preview moves to second.
        press(stage, Qt::Key_Backspace);
        QCOMPARE(asked, 2);
        QCOMPARE(removed, std::vector<std::string>{first.source.itemKey()});
        QCOMPARE(preview.current(), second);
        // answer is still true here, so a repeat that got through would also remove second.
        press(stage, Qt::Key_Delete, true);
        QVERIFY2(asked == 2, "an auto-repeated Delete asks nothing");

        // A quality version or the loupe on screen is not the original: Delete only beeps.
        answer = false;
        preview.show(first.source, first);
        auto& session = preview.controller().session();
        session.choose(PreviewSession::Choice::photo(PhotoQuality::smaller));
        press(stage, Qt::Key_Delete);
        QVERIFY2(asked == 2, "a quality version is never deleted");
        session.choose(PreviewSession::Choice::original());
        preview.controller().zoom().toggle(PreviewZoomModel::Mode::loupe);
        press(stage, Qt::Key_Delete);
        QVERIFY2(asked == 2, "the loupe deletes nothing");
        preview.controller().zoom().toggle(PreviewZoomModel::Mode::loupe);
        // With the original back and the loupe off the same key asks again, which shows that the
        // two silences came from the version and the loupe. answer is false, so nothing more is
        // removed.
        press(stage, Qt::Key_Delete);
        QCOMPARE(asked, 3);

        // A finished job's result is no library item to delete, even when its copy is one: Delete
        // beeps and asks nothing, though the list could delete.
        preview.show(first.source, first);
        ResultViewing result;
        result.name = "IMG_2041.JPG";
        result.quality = {1, "Balanced"};
        // Both the copy and the result source point at first, which is still in rows: only its
        // being a result can hold Delete back.
        result.copy = {JobResultCopy::Photos{first.source.value}};
        result.resultSource = first.source;
        result.originalBytes = 4'210'000;
        preview.controller().showResult(result, {});
        // The result's item may arrive after showResult returns, so the test waits for it before
        // pressing the key.
        QTRY_VERIFY_WITH_TIMEOUT(preview.controller().session().item().has_value(), test::workLimitMs);
        QVERIFY(preview.controller().result());
        QVERIFY(preview.controller().session().navigator().canDelete());
        press(stage, Qt::Key_Delete);
        QCOMPARE(asked, 3);
        QCOMPARE(removed.size(), std::size_t(1));

        // A list that cannot delete: nothing is asked.
        PreviewNavigator::List fixed = list;
        fixed.remove = nullptr;
        attachment = f.model->previewNavigator().attach(fixed);
        preview.show(first.source, first);
        press(stage, Qt::Key_Delete);
        QCOMPARE(asked, 3);
        // The asker holds references to locals of this function, so it is replaced by an empty one
        // before they go out of scope.
        DeletionConfirmation::setAsker({});
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::ViewerPreviewTest)
#include "ViewerPreviewTest.moc"
