// The inspector's "Original Archive" section: whether an item's original is saved, the example
// paths under the stored layout (following it as it changes), and the local-originals switch.
#include "InspectorTestSupport.h"
#include "ui/inspector/InspectorSection.h"
#include "ui/inspector/OriginalArchiveSection.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace shrinkwell {

using namespace test;

namespace {

// Collects the text of labels that would be visible if `root` were shown. `isVisibleTo` does not
// need the section to be on screen, so these tests can read it without opening a window; labels
// hidden inside the section are left out.
QStringList labelsOf(QWidget* root) {
    QStringList out;
    for (auto* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root)) out << label->text();
    return out;
}

} // namespace

class OriginalArchiveSectionTest : public QObject {
    Q_OBJECT

private slots:
    void aLocalFileShowsItsPathsOnceItsOriginalsAreCopied() {
        InspectorModel m;
        // A local file needs both switches before its original is archived. With only the first
        // one on, the section offers the checkbox but no example path.
        m.settings->setKeepOriginals(true);
        m.settings->setCopyLocalOriginals(false);
        // The expected path follows from these parts: the folder "Clips", then `{name}` replaced
        // by "Trip clip", with the file's own ".mp4" kept, giving "Originals/Clips/Trip clip.mp4".
        OriginalsLayout layout{.usesFolders = true, .folders = {"Clips"}, .name = "{name}"};
        m.settings->setOriginalsLayout(layout);
        const auto item = fileVideo("/videos/Trip clip.mp4", 1000, streamFacts(1920, 1080, 30));
        OriginalArchiveSection section(m.environment(), item, {});
        section.setExpanded(true);
        auto* copy = section.content()->findChild<QCheckBox*>();
        QVERIFY(copy && !copy->isChecked());
        QVERIFY(!labelsOf(section.content()).contains("Example path"));

        copy->setChecked(true);
        // The setting must change during the click itself, while the labels may follow a little
        // later and are therefore polled.
        QVERIFY(m.settings->copyLocalOriginals());
        QTRY_VERIFY_WITH_TIMEOUT(labelsOf(section.content()).contains("Originals/Clips/Trip clip.mp4"), test::workLimitMs);
        QVERIFY(section.content()->findChild<QPushButton*>());

        // A new stored layout shows at once.
        layout.folders = {"Moved"};
        // The section is neither rebuilt nor reopened here; it has to follow the settings by
        // itself and show "Moved" in place of "Clips".
        m.settings->setOriginalsLayout(layout);
        QTRY_VERIFY_WITH_TIMEOUT(labelsOf(section.content()).contains("Originals/Moved/Trip clip.mp4"), test::workLimitMs);

        section.resize(300, section.sizeHint().height());
        saveScreenshots(section, "inspector-original-archive");

        m.settings->setKeepOriginals(false);
        QTRY_VERIFY_WITH_TIMEOUT(labelsOf(section.content()).contains("Archiving is turned off in Settings \u2192 Storage."), test::workLimitMs);
        // The checkbox may outlive the change of text until its deletion is carried out, so its
        // absence is awaited too.
        QTRY_COMPARE_WITH_TIMEOUT(section.content()->findChildren<QCheckBox*>().size(), 0, test::workLimitMs);
    }

    void aLibraryItemWithoutAccessEndsAtMetadataUnavailable() {
        InspectorModel m;
        m.settings->setKeepOriginals(true);
        OriginalArchiveSection section(m.environment(), libraryVideo("GONE/L0/001", "IMG_1.MOV", 1000, std::nullopt), {});
        section.setExpanded(true);
        // The checkbox concerns local files only, so a library item has none even though originals
        // are kept.
        QVERIFY(!section.content()->findChild<QCheckBox*>());
        QTRY_VERIFY_WITH_TIMEOUT(labelsOf(section.content()).contains("Metadata unavailable"), test::workLimitMs);
    }

    void theSummarySaysWhetherOriginalsAreKept() {
        InspectorModel m;
        const auto library = libraryVideo("A/L0/001", "IMG_2.MOV", 1000, std::nullopt);
        const auto local = fileVideo("/videos/a.mov", 1000, std::nullopt);
        struct Case {
            bool keep, copyLocal;
            MediaItem item;
            QString summary;
        };
        // The switch for local files has no bearing on a library item: keep on and copy off gives
        // "Originals" for the library video but "Off" for the local one, which needs both.
        for (const Case& c : {Case{true, false, library, "Originals"}, Case{false, false, library, "Off"},
                              Case{true, false, local, "Off"}, Case{true, true, local, "Originals"}}) {
            // Both switches are set before the section is made, so its summary has to be right
            // from the start, with no waiting.
            m.settings->setKeepOriginals(c.keep);
            m.settings->setCopyLocalOriginals(c.copyLocal);
            OriginalArchiveSection section(m.environment(), c.item, {});
            QCOMPARE(section.isExpanded(), false); // collapsed on first use
            QCOMPARE(section.header()->summary(), std::optional(c.summary));
            section.setExpanded(true);
            const bool offNote = labelsOf(section.content()).contains("Archiving is turned off in Settings \u2192 Storage.");
            // The note depends on the main switch alone. In the third case the summary reads "Off"
            // as well, but only because local files are not copied, so the note must be missing
            // there.
            QCOMPARE(offNote, !c.keep);
            QCOMPARE(bool(section.content()->findChild<QPushButton*>()), c.summary == "Originals");
        }
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::OriginalArchiveSectionTest)
#include "OriginalArchiveSectionTest.moc"
