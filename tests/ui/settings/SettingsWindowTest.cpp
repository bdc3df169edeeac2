/*
 * Checks the settings window, its four tabs and the notices sheet, using a real AppModel and
 * AppSettings kept in a temporary folder. A typical test builds a Harness, passes its context to a
 * tab or to the window, then acts on a control and reads the setting back, or changes a setting
 * and reads the control. The context holds bare pointers, so a Harness has to outlive what is
 * built from it. Cache clearing and thumbnails answer through callbacks, which the tests await for
 * up to test::workLimitMs.
 */
#include "ui/base/QtMainQueue.h"
#include "appmodel/AppModel.h"
#include "ui/collection/ThumbnailService.h"
#include "platform/defaults/UserDefaults.h"
#include "ui/kit/SettingsRouter.h"
#include "ui/settings/AdvancedSettings.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/settings/OpenSourceLicensesSheet.h"
#include "ui/settings/PhotosSettings.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/SettingsToggle.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/StorageSettings.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"
#include "ui/support/WheelTurn.h"
#include "support/WorkLimit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include <fstream>

using namespace shrinkwell;

namespace {

// The parent folders are made first because std::ofstream creates a file but no folders; an
// existing file is overwritten.
void put(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A model in a temporary folder whose sensors read a made-up hwmon tree: a fan, a temperature only,
// or nothing.
struct Harness {
    enum class Sensors { none, temperatureOnly, fan };
    // The order of the members matters: defaults takes its path from dir, settings refers to
    // defaults, and the model uses both. Destruction runs backwards, so the model goes first and
    // the temporary folder last.
    QTemporaryDir dir;
    QtMainQueue main{QCoreApplication::instance()};
    UserDefaults defaults{folder() / "defaults.json"};
    AppSettings settings{defaults};
    std::unique_ptr<AppModel> model;

    explicit Harness(Sensors sensors = Sensors::none) {
        settings.setOutputRootPath((folder() / "out").string());
        const auto sys = folder() / "sys";
        // hwmon gives temperatures in thousandths of a degree Celsius, so 45000 reads as 45 °C;
        // the fan files below hold rpm.
        if (sensors != Sensors::none) put(sys / "class/hwmon/hwmon0/temp1_input", "45000");
        if (sensors == Sensors::fan) {
            put(sys / "class/hwmon/hwmon0/fan1_input", "1800");
            put(sys / "class/hwmon/hwmon0/fan1_min", "1200");
        }
        AppModel::Options options;
        options.settings = &settings;
        options.defaults = &defaults;
        options.storageDirectory = folder() / "storage";
        options.discoverTools = [] { return Toolchain{}; };
        // sys is captured by copy because the model may call this after the constructor has
        // returned and the local is gone.
        options.openSensors = [sys] { return std::shared_ptr<SystemSensors>(SystemSensors::open(sys)); };
        options.queue.workRoots = {folder() / "work"};
        model = std::make_unique<AppModel>(main, PhotoLibraryAccess{}, std::move(options));
    }
    std::filesystem::path folder() const { return dir.path().toStdString(); }
    UiContext context() { return {.mainQueue = &main, .model = model.get(), .settings = &settings,
                                  .jobs = &model->jobs()}; }
};

} // namespace

class SettingsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void theWindowFollowsTheRouterBothWays() {
        Harness h;
        // The tab is set before the window exists, so the first check covers the starting tab, the
        // second a change the window has to follow, and the third the way back from the tab bar,
        // where index 1 is Photos.
        SettingsRouter::shared().setTab(SettingsTab::storage);
        SettingsWindow window(h.context());
        QCOMPARE(window.currentTab(), SettingsTab::storage);
        SettingsRouter::shared().setTab(SettingsTab::advanced);
        QCOMPARE(window.currentTab(), SettingsTab::advanced);
        window.tabs()->setCurrentIndex(1);
        QCOMPARE(SettingsRouter::shared().tab(), SettingsTab::photos);
        // The router is one object for the whole process, so its tab is put back for the tests
        // that follow.
        SettingsRouter::shared().setTab(SettingsTab::general);
    }

    // Quiet mode holds a fan below a limit: without a fan to read, a temperature alone does not offer it.
    void quietModeNeedsAFanToRead() {
        for (auto sensors : {Harness::Sensors::none, Harness::Sensors::temperatureOnly}) {
            Harness h(sensors);
            // Quiet mode is already on in the settings, yet the toggle must stay disabled and the
            // limit hidden without a fan reading.
            h.settings.setQuietMode(true);
            GeneralSettings tab(h.context());
            QVERIFY(!tab.quietToggle()->box()->isEnabled());
            QVERIFY(tab.quietToggle()->detail().contains("does not report fan speed"));
            QVERIFY(tab.fanLimitRow()->isHidden());
        }
        Harness h(Harness::Sensors::fan);
        h.settings.setQuietFanLimit(2800);
        GeneralSettings tab(h.context());
        QVERIFY(tab.quietToggle()->box()->isEnabled());
        QVERIFY(tab.fanLimitRow()->isHidden());
        // The click has to reach the settings and reveal the limit row. The checks use isHidden
        // because this tab is never shown, and isVisible would be false throughout.
        tab.quietToggle()->box()->click();
        QVERIFY(h.settings.quietMode());
        QVERIFY(!tab.fanLimitRow()->isHidden());
        // A combo box reports -1 when no entry is selected, so a saved limit outside the list is
        // not passed off as one of the choices.
        QCOMPARE(tab.fanLimit()->currentIndex(), -1); // 2800 is none of the choices
        QCOMPARE(tab.fanLimitRow()->secondLineLabel()->text(),
                 QStringLiteral("The fan of this computer does not spin slower than 1200 rpm."));
        // The fraction is dropped, not rounded: 1199.7 gives 1199, where rounding would give 1200.
        // A NaN minimum gives no hint at all.
        QCOMPARE(GeneralSettings::fanMinimumHint(1199.7),
                 QStringLiteral("The fan of this computer does not spin slower than 1199 rpm."));
        QCOMPARE(GeneralSettings::fanMinimumHint(std::nan("")), QString());
    }

    void photoRowsFollowTheirSwitchesAndABlankAlbumNameFallsBack() {
        Harness h;
        PhotosSettings tab(h.context());
        // isVisible is true only inside a shown window, so the tab is shown before its rows are
        // checked.
        tab.show();
        QVERIFY(tab.albumRow()->isVisible());
        tab.albumName()->setFocus();
        tab.albumName()->selectAll();
        QTest::keyClick(tab.albumName(), Qt::Key_Backspace);
        // Two spaces count as blank: the setting already answers with the fallback name before
        // editing ends, and the field takes that name on editingFinished, which is emitted by hand
        // so that no Return key or focus change is needed.
        QTest::keyClicks(tab.albumName(), "  ");
        QCOMPARE(QString::fromStdString(h.settings.albumName()), QStringLiteral("To be deleted"));
        Q_EMIT tab.albumName()->editingFinished();
        QCOMPARE(tab.albumName()->text(), QStringLiteral("To be deleted"));

        // Set before the import is switched off, so that a reset of the value along with the
        // disabled toggle would show.
        h.settings.setDeleteOriginalsWhenDone(true);
        tab.importToggle()->box()->click();
        QVERIFY(!h.settings.importIntoPhotos());
        QVERIFY(!tab.copyAlbumsToggle()->isVisible() && !tab.keywordsRow()->isVisible());
        QVERIFY(!tab.deleteToggle()->isEnabled());
        QVERIFY2(h.settings.deleteOriginalsWhenDone(), "hiding a row keeps its value");

        h.settings.setIncludeRAW(true);
        QVERIFY(std::holds_alternative<SystemColor>(tab.rawToggle()->detailInk()));
        QVERIFY2(!tab.rawToggle()->findChildren<QToolButton*>().isEmpty(), "the Storage settings button");
        h.settings.setPhotoQuality(PhotoQuality::smaller);
        QCOMPARE(tab.qualityRow()->secondLineLabel()->text(),
                 QStringLiteral("For archives. Fine detail may soften when zoomed in."));
    }

    // A folder nothing can be written into is refused when it is chosen, not job by job.
    void anOutputRootThatCannotBeWrittenIsRefusedAtOnce() {
        Harness h;
        StorageSettings tab(h.context());
        const std::string before = h.settings.outputRootPath();
        // A regular file stands where a parent folder is needed, so creating the folder fails
        // whatever the user's permissions, even for root.
        put(h.folder() / "a-file", "x");
        QVERIFY(!tab.useFolder(QString::fromStdString((h.folder() / "a-file" / "inside").string())));
        QCOMPARE(h.settings.outputRootPath(), before);
        QVERIFY(tab.lastProblem().contains("Choose a folder you can write to"));

        const auto chosen = h.folder() / "chosen";
        // Takes the place of the folder dialog. The path does not exist yet, so the check below
        // also proves that choosing it creates the folder.
        tab.setChooseFolder([&](const QString&) { return QString::fromStdString(chosen.string()); });
        tab.chooseButton()->click();
        QCOMPARE(h.settings.outputRootPath(), chosen.string());
        QVERIFY(std::filesystem::is_directory(chosen));
        QVERIFY(!tab.useDefaultButton()->isHidden());

        // With the import into Photos off, the toggle for copies has to be on and locked. Turning
        // off the keeping of originals then has to disable the layout block.
        h.settings.setImportIntoPhotos(false);
        QVERIFY(tab.copiesToggle()->isChecked() && !tab.copiesToggle()->isEnabled());
        h.settings.setKeepOriginals(false);
        QVERIFY(!tab.layoutBlock()->isEnabled());
    }

    void advancedNumbersTakeTheSettingsRangesAndShowTheStorageInUse() {
        Harness h;
        AdvancedSettings tab(h.context());
        QCOMPARE(tab.durationTolerance()->minimum(), 0.0);
        QCOMPARE(tab.durationTolerance()->maximum(), 2.0);
        QCOMPARE(tab.minLongestSide()->minimum(), 1);
        tab.durationTolerance()->setValue(1.5);
        QCOMPARE(h.settings.maxDurationDifference().count(), 1.5);
        tab.minLongestSide()->setValue(3840);
        QCOMPARE(h.settings.minLongestSide(), 3840);
        QCOMPARE(tab.lastScan()->text(), QStringLiteral("Never"));
        // The folder of the running model, not the default one.
        QCOMPARE(tab.storageFolder(), QString::fromStdString((h.folder() / "storage").string()));

        // The outer optional tells whether the callback has run, the inner one carries its
        // problem: an outer value holding nullopt means finished without a problem.
        std::optional<std::optional<std::string>> answer;
        tab.clearCaches([&](auto problem) { answer = problem; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), test::workLimitMs);
        QCOMPARE(*answer, std::nullopt);
    }

    void clearingTheCacheForgetsTheThumbnailsHeldInMemory() {
        Harness h;
        // The clearing removes the thumbnail folder of the user's cache: keep it inside the test's folder.
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        // Set before the service and the tab are built, so that anything they work out from the
        // variable lands in the test's folder.
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((h.folder() / "cache").string()));
        ThumbnailService thumbnails(std::make_shared<ThumbnailProvider>(
            h.main, [](const MediaSource&, int side, const std::string&, std::stop_token) {
                Bitmap picture;
                picture.width = picture.height = side;
                picture.channels = 4;
                // Four bytes for each pixel: a side of 64 needs 64 × 64 × 4 = 16384 bytes. The
                // cast comes first so that the product is computed in std::size_t, not int.
                picture.pixels.assign(std::size_t(side) * side * 4, 0xff);
                return std::optional(picture);
            }));
        const auto clip = MediaSource::file("/videos/clip.mov");
        bool made = false;
        thumbnails.request(clip, 64, [&](QImage) { made = true; });
        QTRY_VERIFY_WITH_TIMEOUT(made, test::workLimitMs);
        // Proves that the picture was held before the clearing; otherwise the null image at the
        // end would say nothing.
        QVERIFY(!thumbnails.cached(clip, 64).isNull());

        UiContext context = h.context();
        // The harness leaves thumbnails out of its context, so the service has to be added for the
        // tab to reach it.
        context.thumbnails = &thumbnails;
        AdvancedSettings tab(context);
        bool cleared = false;
        tab.clearCaches([&](auto) { cleared = true; });
        QTRY_VERIFY_WITH_TIMEOUT(cleared, test::workLimitMs);
        // Put back before the last check, since a failing QVERIFY returns from the test at once. A
        // null value means the variable was unset, which differs from set but empty.
        if (cache.isNull()) qunsetenv("XDG_CACHE_HOME");
        else qputenv("XDG_CACHE_HOME", cache);
        QVERIFY(thumbnails.cached(clip, 64).isNull());
    }

    void theNoticesSheetOpensOnTheReadmeAndListsTheLibraries() {
        QTemporaryDir dir;
        const std::filesystem::path root = dir.path().toStdString();
        put(root / "Licenses/README.txt", "Tools and their versions");
        put(root / "Licenses/FFmpeg/COPYING", "LGPL");
        // Only the first of the three folders exists. libheif is listed all the same, and its page
        // then says that the text is not available.
        OpenSourceLicensesSheet sheet(nullptr, root / "Licenses", root / "doc", root / "vmaf");
        QCOMPARE(sheet.picker()->itemText(0), QStringLiteral("Overview, versions and sources"));
        QCOMPARE(sheet.picker()->itemText(1), QStringLiteral("FFmpeg \u2014 COPYING"));
        QCOMPARE(sheet.text()->toPlainText(), QStringLiteral("Tools and their versions"));
        QVERIFY(sheet.picker()->findText("libheif") >= 0);
        sheet.picker()->setCurrentIndex(sheet.picker()->findText("libheif"));
        QVERIFY(sheet.text()->toPlainText().contains("not available on this system"));
        // The button does not depend on the entry having a text: it is enabled here, and disabled
        // for the bare sheet below, whose notices folder is missing.
        QVERIFY(sheet.showButton()->isEnabled());

        // Without notices of its own it still opens on its first entry, never on an empty page.
        OpenSourceLicensesSheet bare(nullptr, root / "missing", root / "doc", root / "vmaf");
        QCOMPARE(bare.picker()->currentIndex(), 0);
        QVERIFY(!bare.text()->toPlainText().isEmpty());
        QVERIFY(!bare.showButton()->isEnabled());

        // As built (and installed): the overview the sheet names is there and can be shown.
        OpenSourceLicensesSheet shipped;
        QCOMPARE(shipped.picker()->currentText(), QStringLiteral("Overview, versions and sources"));
        QVERIFY(shipped.text()->toPlainText().contains("shrinkwell-vmaf"));
        QVERIFY(shipped.showButton()->isEnabled());
    }

    // A wheel turned to scroll a tab passes over its pickers and numbers without changing any of them.
    void theWheelScrollsPastEveryTabsSettings() {
        Harness h(Harness::Sensors::fan);
        h.settings.setQuietMode(true); // shows the fan limit picker
        SettingsWindow window(h.context());
        window.resize(620, 260);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int changes = 0;
        // Connected after quiet mode is set and the window is built, so that only changes made
        // from here on are counted, whichever setting they touch.
        const auto counting = h.settings.changed.connect([&](std::string_view) { ++changes; });
        int turned = 0;
        for (SettingsTab tab : {SettingsTab::general, SettingsTab::photos, SettingsTab::storage, SettingsTab::advanced}) {
            window.showTab(tab);
            QCoreApplication::processEvents();
            QWidget* page = window.tabs()->currentWidget();
            for (QWidget* control : page->findChildren<QWidget*>()) {
                // QAbstractSpinBox covers both the whole and the decimal number fields.
                if (!control->isVisible() || !(qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSpinBox*>(control)))
                    continue;
                // QByteArray copies the text, so name stays valid after the temporary std::string
                // is destroyed at the end of this statement.
                const QByteArray name = (title(tab) + std::string(": ") + control->metaObject()->className()).c_str();
                QVERIFY2(test::wheelScrollsPast(control), name.constData());
                QVERIFY2(changes == 0, name.constData());
                ++turned;
            }
        }
        // Guards against a loop that found nothing to turn: 1 + 2 + 2 = 5 controls are the least
        // it must have reached.
        QVERIFY2(turned >= 5, "the fan limit, the two photo pickers and the two Advanced numbers");
    }

    // At a 1.5× font every page fits the window's width: the window widens, nothing scrolls sideways
    // or is cut at the right.
    void everyPageFitsItsWidthAtALargerFont() {
        Harness h;
        for (SettingsTab tab : {SettingsTab::general, SettingsTab::photos, SettingsTab::storage, SettingsTab::advanced}) {
            const QStringList faults = test::checkAtLargeFont(
                [&] {
                    // The window is built inside the callback because checkAtLargeFont sets the
                    // larger font before calling it; that function then owns and deletes the
                    // window.
                    auto* window = new SettingsWindow(h.context());
                    window->showTab(tab);
                    return window;
                },
                QString("settings-") + title(tab), {600, 760}, 1.5);
            QVERIFY2(faults.isEmpty(), qPrintable(QString(title(tab)) + ": " + faults.join(" ")));
        }
    }

    // Compares nothing itself: it hands each tab and the notices sheet to saveScreenshots.
    void screenshots() {
        Harness h;
        SettingsWindow window(h.context());
        window.resize(620, 760);
        for (SettingsTab tab : {SettingsTab::general, SettingsTab::photos, SettingsTab::storage, SettingsTab::advanced}) {
            window.showTab(tab);
            test::saveScreenshots(window, QString("settings-") + title(tab));
        }
        OpenSourceLicensesSheet sheet;
        test::saveScreenshots(sheet, "settings-notices");
    }
};

SHRINKWELL_QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
