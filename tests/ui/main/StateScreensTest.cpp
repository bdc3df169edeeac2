/*
 * Checks the screens that stand in for the photo list until it can be shown: welcome, no access,
 * scan prompt, scan progress and the banner for missing tools. A shared Steering object sits
 * between the model and a fake library and decides what opening a folder answers, whether tools
 * are found and when a scan may go on. Tests set it, press a button or change the model, and then
 * read the state, the texts and the recorded calls. Folder dialogs are replaced by functions that
 * answer at once, so no real dialog opens.
 */
#include "ui/base/AppSignals.h"
#include "shell/ShellTestSupport.h"
#include "appmodel/FakePhotoLibrary.h"
#include "appmodel/ScanController.h"
#include "tools/Toolchain.h"
#include "ui/main/LibraryStateView.h"
#include "ui/main/NoPhotosAccessView.h"
#include "ui/main/ScanLibraryPrompt.h"
#include "ui/main/ScanProgressView.h"
#include "ui/main/ToolchainBanner.h"
#include "ui/main/WelcomeView.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <condition_variable>

using namespace shrinkwell;
using Status = AppModel::AuthorizationStatus;

namespace {

// Opening, creation, tool discovery and the video scan as the test steers them.
struct Steering {
    // Guards what the scan and folder callbacks share with the test, since the model may run them
    // off the test's thread.
    std::mutex mutex;
    std::condition_variable released;
    bool holdScan = false;
    bool toolsMissing = false;
    // Read at the moment of each open or create call, so a test sets it just before the click it
    // is meant for. By default both succeed.
    PhotoLibraryService::AccessResult answer{Status::authorized, std::nullopt};
    std::vector<std::pair<std::string, std::filesystem::path>> calls; // ("open" | "create", folder)

    // Returns the access with three of its functions replaced. They capture self, the shared owner
    // of this same object, and not this, so the steering lives as long as the model keeps the
    // functions, even past the harness's own member.
    PhotoLibraryAccess steer(PhotoLibraryAccess access, const std::shared_ptr<Steering>& self) {
        auto scan = access.videoCandidates;
        access.videoCandidates = [self, scan](int side, const PhotoLibraryAccess::Progress& progress) {
            // Reports 5 of 10 before it waits, so a held scan stands at exactly one half:
            // auditProgress is 0.5 and the bar is at barSteps / 2.
            progress(5, 10);
            std::unique_lock lock(self->mutex);
            // Passes straight through when no hold is set. The 60 seconds are an upper bound, so a
            // hold that is never lifted cannot block the scan for good.
            self->released.wait_for(lock, std::chrono::seconds(60), [&] { return !self->holdScan; });
            // The real scan runs without the lock, so release() and calls() do not have to wait
            // for it. It gets a progress function that does nothing, which leaves 5 of 10 as the
            // last report.
            lock.unlock();
            return scan(side, [](int, int) {});
        };
        // Builds the two folder functions from one body; what is a string literal, so keeping the
        // bare pointer is fine. Each call is noted under the lock before it is answered, so a test
        // that sees the answer also finds the call in the list.
        auto answer = [self](const char* what) {
            return [self, what](const std::filesystem::path& folder) {
                std::lock_guard lock(self->mutex);
                self->calls.emplace_back(what, folder);
                return self->answer;
            };
        };
        access.openLibrary = answer("open");
        access.createLibrary = answer("create");
        return access;
    }
};

// With authorized false the model starts out undecided, and so on the welcome page. The single
// video makes a released scan end quickly with a list to show.
test::FakePhotoLibrary oneVideoLibrary(bool authorized) {
    test::FakePhotoLibrary library;
    library.state->authorized = authorized;
    library.state->videos = {test::videoCandidate("V1")};
    return library;
}

struct StateHarness : test::ModelHarness {
    std::shared_ptr<Steering> steering;
    AppSignals bus;

    // The base is built before the steering member, so s must still be whole while steer() and the
    // options lambda copy it; only the member's initializer, which runs last, moves it away. A new
    // Steering is made for each harness unless one is passed in.
    explicit StateHarness(bool authorized = true, std::shared_ptr<Steering> s = std::make_shared<Steering>())
        : ModelHarness(s->steer(oneVideoLibrary(authorized).access(), s),
                       [s](AppModel::Options& options) {
                           // The model calls this whenever it looks for tools, so flipping the
                           // flag changes the next look and not what the model already knows.
                           options.discoverTools = [s] {
                               if (s->toolsMissing) throw ToolError::missing({"ffmpeg", "exiftool"});
                               return Toolchain{};
                           };
                       }),
          steering(std::move(s)) {}
    // Runs before the base with the model is destroyed, so a scan still held by a test that failed
    // midway is let go and teardown need not sit out the 60 seconds.
    ~StateHarness() { release(); }

    UiContext context() { return {.model = model.get(), .settings = &settings, .bus = &bus}; }
    // Sets the flag and has the model look at once, so the two never differ after this call.
    void setToolsMissing(bool missing) {
        steering->toolsMissing = missing;
        model->checkToolchain();
    }
    void holdScan() { steering->holdScan = true; }
    // Clears the flag under the lock, so a scan about to wait cannot miss the change, and notifies
    // after the lock is given up, so the woken thread can take it straight away.
    void release() {
        {
            std::lock_guard lock(steering->mutex);
            steering->holdScan = false;
        }
        steering->released.notify_all();
    }
    // Returns a copy made under the lock; the caller can look through it while further calls are
    // being added.
    std::vector<std::pair<std::string, std::filesystem::path>> calls() {
        std::lock_guard lock(steering->mutex);
        return steering->calls;
    }
};

// Stands in for the folder dialog: nullopt means the user cancelled, a path means it was chosen.
// asked, if given, counts the dialogs and must outlive the view that holds the function.
LibraryFolderChooser::Ask answering(std::optional<QString> folder, int* asked = nullptr) {
    return [folder, asked](const QString&, const QString&, LibraryFolderChooser::Pick, QWidget*) {
        if (asked) ++*asked;
        return folder;
    };
}

} // namespace

class StateScreensTest : public QObject {
    Q_OBJECT
private slots:
    // The rows set several conditions at once to fix their order: authorization beats a running
    // scan, and a scan beats both opening and a loaded list. With nothing set, the prompt is left.
    // Enums travel as int, so that the test columns need no registered types of their own.
    void theFirstConditionThatHoldsPicksTheState_data() {
        QTest::addColumn<int>("authorization");
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<bool>("opening");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("expected");
        auto row = [](const char* name, Status status, bool scanning, bool opening, bool loaded, LibraryState state) {
            QTest::newRow(name) << int(status) << scanning << opening << loaded << int(state);
        };
        row("undecided beats a running scan", Status::notDetermined, true, false, true, LibraryState::welcome);
        row("denied", Status::denied, false, false, true, LibraryState::noAccess);
        row("restricted", Status::restricted, false, false, false, LibraryState::noAccess);
        row("a foreground scan covers a loaded list", Status::authorized, true, true, true, LibraryState::scanning);
        row("opening the saved scan", Status::authorized, false, true, false, LibraryState::opening);
        row("limited access shows the list", Status::limited, false, false, true, LibraryState::list);
        row("nothing read yet", Status::authorized, false, false, false, LibraryState::scanPrompt);
    }
    void theFirstConditionThatHoldsPicksTheState() {
        QFETCH(int, authorization);
        QFETCH(bool, scanning);
        QFETCH(bool, opening);
        QFETCH(bool, loaded);
        QFETCH(int, expected);
        QCOMPARE(int(libraryStateOf(Status(authorization), scanning, opening, loaded)), expected);
    }

    void theHostFollowsTheModelFromWelcomeToTheList() {
        StateHarness h(false);
        // A plain label plays the photo list, as the view only has to show whatever widget it was
        // given.
        auto* list = new QLabel(QStringLiteral("the list"));
        LibraryStateView view(h.context(), list);
        QSignalSpy changes(&view, &LibraryStateView::stateChanged);
        QCOMPARE(view.state(), LibraryState::welcome);
        // The cast is needed because QCOMPARE wants the same type on both sides, and currentPage()
        // gives a plain QWidget pointer.
        QCOMPARE(view.currentPage(), static_cast<QWidget*>(view.welcome()));

        h.model->setAuthorization(Status::authorized);
        QCOMPARE(view.state(), LibraryState::scanPrompt);
        // The hold must be in place before the click: a scan of one video could otherwise be over
        // before the scanning state was ever seen.
        h.holdScan();
        view.scanPrompt()->scanButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(view.state(), LibraryState::scanning, test::workLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(view.scanProgress()->bar()->value(), ScanProgressView::barSteps / 2, test::workLimitMs);
        QCOMPARE(view.scanProgress()->message(), QStringLiteral("Scanned 5 of 10 videos"));
        h.release();
        QTRY_VERIFY_WITH_TIMEOUT(view.showsList(), test::workLimitMs);
        QCOMPARE(view.currentPage(), static_cast<QWidget*>(list));
        // Welcome to prompt, prompt to scanning, scanning to list: three changes. A fourth would
        // mean a state flashed up in between or was announced twice.
        QCOMPARE(changes.size(), 3);
    }

    void welcomeOpensAndCreatesOnlyWhatTheUserAskedFor() {
        StateHarness h(false);
        WelcomeView welcome(h.context());
        // Counts the dialogs, so the empty call list below proves that both were asked and
        // cancelled and not that the buttons did nothing.
        int asked = 0;
        welcome.chooser().setAsk(answering(std::nullopt, &asked));
        welcome.openButton()->click();
        welcome.createButton()->click();
        QCOMPARE(asked, 2);
        QVERIFY(h.calls().empty()); // cancelled: nothing opened, nothing made

        // A folder without a library (an unmounted drive) is only opened, never turned into a library.
        h.steering->answer = {Status::notDetermined, "There is no library in this folder."};
        welcome.chooser().setAsk(answering(QStringLiteral("/media/drive/Library")));
        welcome.openButton()->click();
        // Opening is answered in the background, so the message is awaited. Once it is there the
        // call list is complete, and one "open" without a "create" shows that failure does not
        // lead on to making a library.
        QTRY_COMPARE_WITH_TIMEOUT(welcome.problem(), QStringLiteral("There is no library in this folder."), test::workLimitMs);
        QCOMPARE(h.calls().size(), 1u);
        QCOMPARE(h.calls()[0].first, std::string("open"));
        QCOMPARE(h.calls()[0].second, std::filesystem::path("/media/drive/Library"));
        QCOMPARE(h.model->authorization(), Status::notDetermined);

        h.steering->answer = {Status::authorized, std::nullopt};
        welcome.chooser().setAsk(answering(QStringLiteral("/home/me/New Library")));
        QStringList offered;
        // Plays the offer that follows a new library and turns it down by returning false. Only
        // title and button text are kept, as they tell which offer was made.
        welcome.chooser().setOffer([&](const QString& title, const QString&, const QString& accept, QWidget*) {
            offered << title << accept;
            return false;
        });
        welcome.createButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(h.model->authorization(), Status::authorized, test::workLimitMs);
        // A new library is empty: importing is offered at once.
        QTRY_COMPARE_WITH_TIMEOUT(offered, (QStringList{"The New Library Is Ready", "Import Photos…"}), test::workLimitMs);
        QCOMPARE(h.calls().back().first, std::string("create"));
        // The new folder is remembered in the settings, and the message of the failed try before
        // it is gone.
        QCOMPARE(h.settings.photoLibraryPath(), std::string("/home/me/New Library"));
        QCOMPARE(welcome.problem(), QString());
    }

    // Return presses the leading button of the page in view, as in a dialog, and no button of a page
    // not shown.
    void returnPressesTheLeadingButtonOfThePageInView() {
        StateHarness h(false);
        LibraryStateView view(h.context(), new QLabel(QStringLiteral("the list")));
        int asked = 0;
        view.welcome()->chooser().setAsk(answering(std::nullopt, &asked));
        view.show();
        // Key presses and default buttons depend on the active window, so merely being shown is
        // not enough.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // Sent to the host view and not to a button, so it is the view that has to pass the key on
        // to the page in view.
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(asked, 1, 30000); // the button's click shows after its animation

        h.model->setAuthorization(Status::authorized);
        QCOMPARE(view.state(), LibraryState::scanPrompt);
        // Keeps the scanning state in place until it has been seen. The keypad's Enter is used
        // this time, so both keys are covered.
        h.holdScan();
        QTest::keyClick(&view, Qt::Key_Enter);
        QTRY_COMPARE_WITH_TIMEOUT(view.state(), LibraryState::scanning, test::workLimitMs);
        QCOMPARE(asked, 1); // the welcome page is no longer shown
        h.release();
    }

    // The promise about originals is true at the settings at hand, and follows them while shown.
    void welcomePromisesWhatTheSettingsDoWithOriginals() {
        StateHarness h(false);
        WelcomeView welcome(h.context());
        QCOMPARE(welcome.originalsLine(), QStringLiteral("Originals stay until you move them to Recently Deleted."));
        // Compared without waiting: the line must follow the setting at once, while the page
        // exists.
        h.settings.setDeleteOriginalsWhenDone(true);
        QCOMPARE(welcome.originalsLine(),
                 QStringLiteral("Originals go to Recently Deleted when the queue finishes, once their copies are verified."));
        h.settings.setImportIntoPhotos(false); // without an imported copy no original moves
        QCOMPARE(welcome.originalsLine(), QStringLiteral("Originals stay until you move them to Recently Deleted."));
    }

    void useLocalFilesInsteadAsksForTheLocalFilesSection() {
        StateHarness h(false);
        WelcomeView welcome(h.context());
        NoPhotosAccessView noAccess(h.context());
        // The views only ask for the section over the bus; changing it is left to whoever listens,
        // here the spy. Two clicks on two different views must give two requests.
        QSignalSpy requests(&h.bus, &AppSignals::sectionRequested);
        welcome.localFilesButton()->click();
        noAccess.localFilesButton()->click();
        QCOMPARE(requests.size(), 2);
        for (const auto& request : requests)
            QCOMPARE(request.at(0).value<SidebarSection>(), SidebarSection::localFiles);
    }

    void noAccessSaysWhyAndOffersAnotherFolder() {
        StateHarness h(false);
        h.steering->answer = {Status::denied, "The library in this folder cannot be read: permission denied."};
        NoPhotosAccessView view(h.context());
        view.chooser().setAsk(answering(QStringLiteral("/srv/Library")));
        view.chooseButton()->click();
        // Checks only the beginning, so the view is free to add advice after the library's own
        // reason.
        QTRY_VERIFY_WITH_TIMEOUT(view.description().startsWith("The library in this folder cannot be read: permission denied."), test::workLimitMs);
        QCOMPARE(h.calls().back().first, std::string("open"));
        // The default button is the one Return presses, so the way on from a refusal is to choose
        // another folder.
        QVERIFY(view.chooseButton()->isDefault());
    }

    // A folder of other files is no library: both ways on stay open, and a new library is looked for
    // where the user just was, in dialogs that say what they are for.
    void aFolderWithoutALibraryKeepsCreateOpenAndStartsItThere() {
        StateHarness h(false);
        const auto chosen = h.folder() / "Pictures";
        std::filesystem::create_directories(chosen);
        h.steering->answer = {Status::denied, "There is no photo library at “Pictures”."};
        QStringList titles, starts;
        std::vector<LibraryFolderChooser::Pick> picks;
        auto recording = [&](std::optional<QString> folder) {
            return [&, folder](const QString& title, const QString& start, LibraryFolderChooser::Pick pick, QWidget*) {
                titles << title;
                starts << start;
                picks.push_back(pick);
                return folder;
            };
        };
        WelcomeView welcome(h.context());
        welcome.chooser().setAsk(recording(QString::fromStdString(chosen.string())));
        welcome.openButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(h.model->authorization(), Status::denied, test::workLimitMs);

        // A second view with its own chooser, tied to the first only by the shared context. The
        // folder chosen on the welcome page must reach it that way to be the starting place of its
        // dialog.
        NoPhotosAccessView view(h.context());
        // The dialog is cancelled, since only how it was opened matters here and nothing should be
        // created.
        view.chooser().setAsk(recording(std::nullopt));
        QVERIFY(view.createButton());
        view.createButton()->click();
        QCOMPARE(titles, (QStringList{"Choose Library Folder", "Create New Library"}));
        // Only a new library may be made in a folder that does not exist yet.
        QVERIFY((picks == std::vector{LibraryFolderChooser::Pick::existing, LibraryFolderChooser::Pick::newFolder}));
        QCOMPARE(starts.back(), QString::fromStdString(chosen.string()));
    }

    void missingToolsDisableTheScanAndTheBannerLooksAgain() {
        StateHarness h;
        h.setToolsMissing(true);
        ScanLibraryPrompt prompt(h.context());
        QWidget host;
        // Adding the banner to the layout hands it to host, which deletes it. The host has to be
        // shown as well, because isVisible() is true only when all parents are visible; the prompt
        // is only asked whether its button is enabled and can stay hidden.
        auto* layout = new QVBoxLayout(&host);
        auto* banner = new ToolchainBanner(h.context());
        layout->addWidget(banner);
        host.show();
        QVERIFY(!prompt.scanButton()->isEnabled());
        QCOMPARE(prompt.scanButton()->toolTip(), QStringLiteral("Missing tools: ffmpeg, exiftool"));
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->message(), QStringLiteral("Missing tools: ffmpeg, exiftool"));
        // The advice must name the packages to install, and those differ from the tool names in
        // the message: exiftool comes as libimage-exiftool-perl.
        QVERIFY(banner->adviceLabel()->text().contains("sudo apt install ffmpeg libimage-exiftool-perl"));
        // Selectable text lets the user copy the command into a terminal.
        QVERIFY(banner->adviceLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

        prompt.scanButton()->click(); // disabled: no scan
        QVERIFY(!h.model->scan().isScanning());

        // Sets the flag alone and not through setToolsMissing, which would make the model look
        // again by itself. This way only the banner's button can bring the change.
        h.steering->toolsMissing = false;
        banner->checkAgainButton()->click();
        QVERIFY(!banner->isVisible());
        // The prompt was made while the tools were missing and must recover in place, by following
        // the model and not the banner.
        QVERIFY(prompt.scanButton()->isEnabled());
        QCOMPARE(prompt.scanButton()->toolTip(), QStringLiteral("Read the names, dates and sizes of everything in the library"));
    }

    // Saves pictures and compares none. The blocks follow the path of a user from undecided to
    // denied to authorized to scanning, and each view is destroyed before the model moves on, so
    // it is pictured only in the state it is meant for.
    void screenshots() {
        QApplication::setWindowIcon(QIcon(QStringLiteral(PRESSBLOOM_ICON)));
        StateHarness h(false);
        h.setToolsMissing(true);
        {
            WelcomeView welcome(h.context());
            welcome.resize(900, 620);
            test::saveScreenshots(welcome, "state-welcome");
            // The detail area of the smallest window with its inspector column.
            welcome.resize(420, 560);
            test::saveScreenshots(welcome, "state-welcome-narrow");
        }
        h.model->setAuthorization(Status::denied);
        h.steering->answer = {Status::denied, "The folder “/media/backup/Library” holds no library of Pressbloom."};
        {
            NoPhotosAccessView view(h.context());
            view.chooser().setAsk(answering(QStringLiteral("/media/backup/Library")));
            view.chooseButton()->click();
            // Waits until the view's initial text has given way to the library's reason, so the
            // picture shows the refusal and not the text from before the answer.
            QTRY_VERIFY_WITH_TIMEOUT(!view.description().startsWith("Pressbloom"), test::workLimitMs);
            view.resize(900, 620);
            test::saveScreenshots(view, "state-no-access");
        }
        h.model->setAuthorization(Status::authorized);
        {
            QWidget page;
            auto* layout = new QVBoxLayout(&page);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new ToolchainBanner(h.context()));
            // The stretch of 1 gives the prompt all height the banner leaves, so the banner stays
            // a strip at the top of the page.
            layout->addWidget(new ScanLibraryPrompt(h.context()), 1);
            page.resize(900, 620);
            test::saveScreenshots(page, "state-scan-prompt-without-tools");
            page.resize(420, 560);
            test::saveScreenshots(page, "state-scan-prompt-without-tools-narrow");
        }
        // The tools must be found again before the scan starts, as a model without them would not
        // be in the state this picture is about.
        h.setToolsMissing(false);
        h.holdScan();
        h.model->scan().startAudit(ScanMode::shown);
        // The hold set above keeps the scan at 5 of 10, so the picture shows a half-filled bar
        // each time it is taken.
        QTRY_COMPARE_WITH_TIMEOUT(h.model->scan().auditProgress(), 0.5, test::workLimitMs);
        ScanProgressView progress(h.context());
        progress.resize(900, 620);
        test::saveScreenshots(progress, "state-scan-progress");
        h.release();
    }
};

SHRINKWELL_QTEST_MAIN(StateScreensTest)
#include "StateScreensTest.moc"
