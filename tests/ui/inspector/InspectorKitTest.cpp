// The inspector's layout pieces and small widgets: stored section state, grid columns, settings
// links in notes, tag badge popovers and the camera-detail rows.
#include "InspectorTestSupport.h"
#include "appmodel/inspector/PhotoDetails.h"
#include "ui/inspector/InfoSection.h"
#include "ui/inspector/InspectorRow.h"
#include "ui/inspector/InspectorSection.h"
#include "ui/inspector/PhotoDetailsRows.h"
#include "ui/inspector/PhotoTagBadge.h"
#include "ui/kit/SettingsRouter.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

namespace shrinkwell {

using namespace test;

namespace {

// Finds rows at any depth, in the order findChildren yields them; the exact list comparison in
// detailRowsReadLibraryOriginalsOnly depends on that order.
QStringList rowTexts(QWidget* root) {
    QStringList texts;
    for (auto* row : root->findChildren<InspectorRow*>()) texts << row->text();
    return texts;
}

} // namespace

class InspectorKitTest : public QObject {
    Q_OBJECT

private slots:
    void sectionStateIsStoredAndSharedByKey() {
        InspectorModel h;
        auto env = h.environment();
        auto video = libraryVideo("v", "V.MOV", 1'000'000, streamFacts(1920, 1080, 30));
        // Never written: one video's information starts collapsed, the selection of several expanded.
        InfoSection info(env, video, {});
        // The same video given twice is enough to make a selection of several.
        MultiSelectionSection selection(env, {video, video}, {});
        QVERIFY(!info.isExpanded());
        QVERIFY(selection.isExpanded());
        // The section is never shown on screen, so isVisible() would be false in any case;
        // isHidden() tells whether the content itself was hidden.
        QVERIFY(!selection.content()->isHidden());
        selection.header()->click();
        QCOMPARE(h.defaults->boolean(infoSectionKey), false);
        selection.header()->click();
        QCOMPARE(h.defaults->boolean(infoSectionKey), true);
        // A single video's section starts collapsed by default, so finding this one expanded
        // proves that it read the value written by the other kind of section.
        InfoSection later(env, video, {});
        QVERIFY2(later.isExpanded(), "once written, both sections follow the stored value");
    }

    void gridUsesTwoColumnsFromAWidthOf360() {
        std::vector<std::pair<std::string, std::string>> pairs{{"A", "1"}, {"B", "2"}, {"C", "3"}};
        QCOMPARE(InfoGrid(pairs, InspectorDensity{}).columns(), 1);
        // 360 is the boundary itself, so this fails if the width has to exceed it.
        QCOMPARE(InfoGrid(pairs, InspectorDensity::forColumn(360, 900)).columns(), 2);
    }

    void noteLinksOpenTheirSettingsTab() {
        InspectorNote note("They will be skipped (see Settings \u2192 General).", SystemColor::orange, "info.circle");
        // The last label found is taken to be the note's text; the link check that follows fails
        // if it is another one.
        auto* label = note.findChildren<QLabel*>().last();
        QVERIFY(label->text().contains("href=\"settings:General\""));
        QVERIFY2(InspectorNote::linkedText("a < b", Qt::blue) == "a &lt; b", "the text is escaped");
        QSignalSpy opened(&SettingsRouter::shared(), &SettingsRouter::openRequested);
        // The router is shared by the whole process and keeps its tab, so it is first put on a
        // different one; otherwise the final comparison could pass without the link doing
        // anything. The spy is already listening, so a count of 1 also shows that setTab does not
        // request opening.
        SettingsRouter::shared().setTab(SettingsTab::storage);
        Q_EMIT label->linkActivated("settings:General");
        QCOMPARE(opened.count(), 1);
        QCOMPARE(SettingsRouter::shared().tab(), SettingsTab::general);
    }

    void badgesOpenTheirOwnPopover() {
        PhotoTagBadge kept(PhotoTag::rawPair, "RAW + HEIC"), caveat(PhotoTag::animated), other(PhotoTag::live);
        // std::get throws when the variant holds the other type, so these lines check the kind of
        // ink as well as its value.
        QVERIFY(std::get<LabelTier>(PhotoTagBadge::ink(PhotoTag::rawPair)) == LabelTier::secondary);
        QVERIFY(std::get<SystemColor>(PhotoTagBadge::ink(PhotoTag::animated)) == SystemColor::orange);
        QVERIFY(std::get<SystemColor>(PhotoTagBadge::ink(PhotoTag::live)) == SystemColor::purple);
        QVERIFY2(kept.toolTip().startsWith("RAW + JPEG"), "the help speaks of RAW + JPEG whatever the pair");
        kept.show();
        caveat.show();
        kept.click();
        QVERIFY(kept.isShown());
        // The popover is closed directly, not through the badge, and the badge must still notice
        // that it is gone.
        kept.popover()->close();
        QVERIFY(!kept.isShown());
        caveat.click();
        QVERIFY(caveat.isShown());
        QVERIFY(!kept.isShown());
        caveat.popover()->close();
    }

    void detailRowsReadLibraryOriginalsOnly() {
        auto live = stillPhoto("l", "IMG_3.HEIC", "public.heic", 5'000'000);
        live.mediaSubtypes = PhotoSubtype::live;
        MediaItem file(live);
        // Only the source differs from the library photo, so it alone decides whether the loader
        // is asked.
        file.source = MediaSource::file("/tmp/IMG_3.HEIC");
        // Atomic, so that the count stays valid if the loader is called on another thread.
        std::atomic<int> asked = 0;
        auto load = [&](const MediaItem&) -> std::optional<PhotoDetails> {
            ++asked;
            return PhotoDetails{.camera = "iPhone 15 Pro", .exposure = "1/125 s \u00B7 ISO 64"};
        };
        PhotoDetailsRows fromFile(file, load);
        // Loaded straight after construction, with no events run, because there is nothing to wait
        // for.
        QVERIFY(fromFile.isLoaded());
        QCOMPARE(asked.load(), 0);
        // Sizes use decimal units: 5,000,000 bytes read as 5 MB. The last two rows are the
        // placeholders shown when no details were read.
        QCOMPARE(rowTexts(&fromFile),
                 (QStringList{"5 MB \u00B7 photo only", "5 MB", "Not read yet", "\u2014"}));

        PhotoDetailsRows fromLibrary(MediaItem(live), load);
        // For a library source the loader's answer may arrive later, so the rows are read only
        // once isLoaded() turns true.
        QTRY_VERIFY_WITH_TIMEOUT(fromLibrary.isLoaded(), test::workLimitMs);
        QVERIFY(rowTexts(&fromLibrary).contains("iPhone 15 Pro"));
        QVERIFY(rowTexts(&fromLibrary).contains("1/125 s \u00B7 ISO 64"));
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::InspectorKitTest)
#include "InspectorKitTest.moc"
