/*
 * Tests the layout editor inside its real window, wired to settings stored in a temporary folder.
 * A harness lets the window registry build the window from a context of pointers into itself.
 * Presets, clicks and drops then change only the editor's own layout until Done writes it to the
 * settings. A separate section widget shows the stored layout, changes it directly through its
 * preset picker and locks that picker while the window is open. The last tests check the fit at
 * larger fonts and save screenshots.
 */
#include "LayoutTestSupport.h"
#include "shell/ShellTestSupport.h"

#include "ui/base/WindowRegistry.h"
#include "archive/OriginalsStore.h"
#include "platform/defaults/UserDefaults.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/originals/FolderPresetPicker.h"
#include "ui/originals/OriginalsLayoutEditor.h"
#include "ui/originals/OriginalsLayoutSection.h"
#include "ui/originals/OriginalsLayoutWindow.h"
#include "ui/originals/PaletteTile.h"
#include "ui/originals/TemplateFieldView.h"
#include "ui/originals/TokenPalette.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <fstream>

using namespace shrinkwell;
using P = OriginalsLayout::FolderPreset;

namespace {

// A headless application model in a temporary folder, with the window registry building the real
// layout window.
struct LayoutWindowHarness : test::ModelHarness {
    // Derived members are destroyed before the base's, so the registry goes before the model and
    // settings its windows use.
    WindowRegistry windows;

    LayoutWindowHarness() {
        // The factory keeps this, and context() hands out pointers into the harness, so neither
        // may be used after it is gone.
        windows.originalsLayout.setFactory([this] { return new OriginalsLayoutWindow(context()); });
    }
    UiContext context() {
        return {.mainQueue = &main, .model = model.get(), .settings = &settings, .windows = &windows};
    }
    OriginalsLayoutWindow* open() { return static_cast<OriginalsLayoutWindow*>(windows.originalsLayout.open()); }
};

// The zero offset keeps the local date equal to the UTC date passed in, and the camera fills the
// {camera} folder level.
OriginalFacts factsOf(std::string name, TimePoint date) {
    OriginalFacts facts;
    facts.originalName = std::move(name);
    facts.creationDate = date;
    facts.timeZoneOffset = 0;
    facts.camera = "NIKON Z 6_2";
    return facts;
}

} // namespace

class LayoutWindowTest : public QObject {
    Q_OBJECT
private slots:
    // What Done stores is what the archive files the next original under.
    void doneStoresTheLayoutAndTheArchiveFilesByIt() {
        LayoutWindowHarness h;
        // The window is deleted after closing, once events run. The QPointer turns null then,
        // which is what the later wait looks for.
        QPointer<OriginalsLayoutWindow> window = h.open();
        QVERIFY(window && window->isVisible());
        OriginalsLayoutEditor* editor = window->editor();
        // The preset gives a camera level and a year level. The month click appends to the second,
        // with a space before it, and the dash dropped left of year's middle goes to the front,
        // which makes -{year} {month}.
        editor->presetPicker()->chip(P::cameraYear)->click();
        TemplateFieldView* level = editor->levelRow(1);
        QTest::mouseClick(level, Qt::LeftButton, {}, QPoint(level->width() - 4, 4)); // the row, past its chips
        QCOMPARE(editor->model().focus(), TemplateField::level(1));
        QTest::mouseClick(editor->palette()->tokenTile(NameToken::month), Qt::LeftButton);
        std::unique_ptr<QMimeData> dash(test::layoutPayload("pb-text:-"));
        QVERIFY(test::layoutDrop(editor->levelRow(1), QPoint(10, 10), *dash)); // before year
        // Ends an edit the dropped text may have opened, so Done takes a settled row.
        editor->model().finishEditing();
        editor->doneButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window, test::workLimitMs);

        const OriginalsLayout stored = h.settings.originalsLayout();
        QVERIFY(stored.usesFolders);
        QCOMPARE(stored.folders.at(1), NameTemplate("-{year} {month}"));
        h.defaults.flush(); // written on the settings' own thread
        // A second reader on the same file sees only what reached the disk, not values held in
        // memory.
        UserDefaults reread(h.folder() / "defaults.json");
        QCOMPARE(AppSettings(reread).originalsLayout(), stored);

        const auto source = h.folder() / "DSC_5035.NEF";
        std::ofstream(source) << "raw bytes";
        const auto root = h.folder() / "Originals";
        auto saved = OriginalsStore::store({source}, factsOf("DSC_5035.NEF", *fromUtc(2025, 3, 2, 9, 41)), stored, root,
                                           OriginalsStore::Transfer::copy);
        QCOMPARE(saved.size(), size_t(1));
        // Only the folder is compared: the camera, then -2025 03 for 2 March 2025.
        QCOMPARE(std::filesystem::relative(saved[0], root).parent_path().string(), std::string("NIKON Z 6_2/-2025 03"));
        QVERIFY(std::filesystem::exists(saved[0]));
    }

    void cancelOrClosingLeavesTheStoredLayoutAndReopeningStartsAfresh() {
        LayoutWindowHarness h;
        const OriginalsLayout before = h.settings.originalsLayout();
        QPointer<OriginalsLayoutWindow> window = h.open();
        window->editor()->presetPicker()->chip(P::yearMonthDay)->click();
        window->editor()->cancelButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window, test::workLimitMs);
        QCOMPARE(h.settings.originalsLayout(), before);

        // The registry opens a new window here, and its editor starts from the stored layout, not
        // from the preset given up with the last one.
        window = h.open();
        QCOMPARE(window->editor()->model().layout().usesFolders, before.usesFolders);
        window->editor()->presetPicker()->chip(P::yearMonthDay)->click();
        // Closing the window without a button has the effect of Cancel.
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window, test::workLimitMs);
        QCOMPARE(h.settings.originalsLayout(), before);
    }

    void theStorageBlockFollowsTheStoredLayoutAtOnce() {
        LayoutWindowHarness h;
        OriginalsLayoutSection section(h.context());
        section.show();
        QCOMPARE(section.exampleParts(), (QStringList{"Originals", "IMG_4521__dc583b27.HEIC"}));
        QCOMPARE(section.nameTitle()->text(), QString("Original Name and Photos ID"));
        QVERIFY(section.presetPicker()->chip(P::oneFolder)->isChecked());

        // Here a preset click is stored at once, as there is no Done to wait for.
        section.presetPicker()->chip(P::yearMonth)->click();
        QCOMPARE(h.settings.originalsLayout().folderPreset(), std::optional(P::yearMonth));
        QCOMPARE(section.exampleParts(), (QStringList{"Originals", "2026", "2026-07", "IMG_4521__dc583b27.HEIC"}));

        // Changes the settings from outside the section, which has to refresh its title and
        // example without the event loop running in between.
        OriginalsLayout custom = h.settings.originalsLayout();
        custom.name = NameTemplate("{date}");
        h.settings.setOriginalsLayout(custom);
        QCOMPARE(section.nameTitle()->text(), QString("Custom"));
        QCOMPARE(section.exampleParts().last(), QString("2026-07-14.HEIC"));

        h.settings.setKeepOriginals(false);
        QVERIFY(!section.isEnabled());
        QVERIFY(!section.presetPicker()->isEnabled());
        h.settings.setKeepOriginals(true);
        QVERIFY(section.isEnabled());
    }

    // A preset picked in the Storage tab while the editor is open would be overwritten by the
    // editor's Done, so the picker waits until the window is closed.
    void thePresetPickerWaitsWhileTheEditorIsOpen() {
        LayoutWindowHarness h;
        OriginalsLayoutSection section(h.context());
        section.show();
        QVERIFY(section.presetPicker()->isEnabled());
        QPointer<OriginalsLayoutWindow> window = h.open();
        QVERIFY(!section.presetPicker()->isEnabled());
        QVERIFY(section.editButton()->isEnabled());
        section.editButton()->click(); // raises the open one
        // The registry still holds the same window, so no second editor competes over the stored
        // layout.
        QCOMPARE(h.windows.originalsLayout.window(), window.data());
        window->editor()->presetPicker()->chip(P::cameraYear)->click();
        window->editor()->doneButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window, test::workLimitMs);
        QVERIFY(section.presetPicker()->isEnabled());
        QVERIFY(section.presetPicker()->chip(P::cameraYear)->isChecked());
    }

    // At a larger font the window fits a short screen (a 1080-pixel one scaled by 1.5 leaves about
    // 650 pixels below its panel and the title bar): the left column scrolls, the Cancel and Done row
    // stays inside the window, and nothing is cut.
    void theWindowFitsAShortScreenAtLargerFonts() {
        LayoutWindowHarness h;
        for (const double scale : {1.25, 1.5}) {
            const QStringList faults = test::checkAtLargeFont([&] { return new OriginalsLayoutWindow(h.context()); },
                                                              "layout-window", {1280, 640}, scale);
            QVERIFY2(faults.isEmpty(), qPrintable(QString("At %1×: ").arg(scale) + faults.join(" ")));
        }
    }

    // Compares nothing; it only renders the folder presets, one crowded layout and the storage
    // section to images.
    void screenshots() {
        LayoutWindowHarness h;
        static QtMainQueue queue(QCoreApplication::instance());
        auto shoot = [&](OriginalsLayout layout, const QString& name) {
            OriginalsLayoutEditor editor(layout, std::make_shared<OriginalsSamples>(queue), {}, {});
            test::saveScreenshots(editor, name);
        };
        for (auto preset : allFolderPresets) {
            OriginalsLayout layout = OriginalsLayout::standard();
            // For oneFolder the standard layout is shot as it stands. The other presets replace
            // its levels and keep its name.
            if (preset != P::oneFolder) {
                layout.usesFolders = true;
                layout.folders = folders(preset);
            }
            shoot(layout, QString("layout-editor-%1").arg(QString::fromStdString(std::string(rawValue(preset)))));
        }
        // Five levels, the count at which the editor hides its add button, and a long name make a
        // crowded editor.
        OriginalsLayout custom{.usesFolders = true,
                               .folders = {"{camera} · {lens}", "{year}", "{year}-{month} {monthName}", "{album}",
                                           "{kind} {favorite} {rating}"},
                               .name = "{date} {time} {weekday} {name} {number} {photosID} {format} {resolution} "
                                       "{orientation} trip_notes"};
        shoot(custom, "layout-editor-custom");

        OriginalsLayoutSection section(h.context());
        // No window lays the section out, so its width is fixed here and the height comes from its
        // size hint.
        section.resize(560, section.sizeHint().height());
        test::saveScreenshots(section, "layout-storage-block");
    }
};

SHRINKWELL_QTEST_MAIN(LayoutWindowTest)
#include "LayoutWindowTest.moc"
