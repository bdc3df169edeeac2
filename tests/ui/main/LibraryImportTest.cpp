// The way into and out of the library through the windows: a folder of phone photos chosen as the
// library is offered a new library elsewhere, imported with progress and a summary; one photo is
// queued and compressed, its original moved to Recently Deleted, and Recently Deleted is emptied after
// a confirmation whose default is Cancel, leaving the library smaller on disk than before the copy.
#include "shell/ShellTestSupport.h"
#include "appmodel/AppModel.h"
#include "library/browse/PhotoLibraryAccess.h"
#include "ui/main/EmptyRecentlyDeleted.h"
#include "ui/main/ImportPhotosDialog.h"
#include "ui/main/WelcomeView.h"
#include "ui/overview/RecentlyDeletedLine.h"
#include "ui/support/DialogAnswers.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"

#include "TestSupport.h"
#include "support/WorkLimit.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <condition_variable>
#include <filesystem>
#include <limits>
#include <system_error>

using namespace shrinkwell;
namespace fs = std::filesystem;
using Status = PhotoLibraryService::AuthorizationStatus;

namespace {

// The library removes files while a wait reads its folder: a file gone in the middle of the walk counts
// as gone, and a walk that breaks off counts as no answer yet (the largest size), never as a throw.
constexpr auto noAnswer = std::numeric_limits<std::uintmax_t>::max();
std::uintmax_t bytesUnder(const fs::path& folder) {
    // A walk that met a folder going away is walked again: the library's threads are still tidying,
    // and a wait whose condition held once must not fail on its last look for a walk cut short.
    for (int walk = 0; walk < 100; ++walk) {
        std::uintmax_t total = 0;
        std::error_code walking;
        for (fs::recursive_directory_iterator it(folder, walking), end; !walking && it != end; it.increment(walking)) {
            std::error_code reading;
            if (!it->is_regular_file(reading)) continue;
            if (const auto size = it->file_size(reading); !reading) total += size;
        }
        if (!walking) return total;
    }
    return noAnswer;
}

template <typename Widget>
Widget* shownTopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Widget*>(widget); found && found->isVisible()) return found;
    return nullptr;
}

// Holds the import's worker after the first change it sees until released, so a screenshot sees the
// import mid-way. It may start watching after the first of the two batches: either way the window
// then shows the second batch as the next one.
struct ImportHold {
    std::mutex mutex;
    std::condition_variable wake;
    int commits = 0;
    bool released = false;

    void committed() {
        std::unique_lock lock(mutex);
        if (++commits != 1) return;
        wake.notify_all();
        wake.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
    }
    bool held() {
        std::lock_guard lock(mutex);
        return commits >= 1;
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        wake.notify_all();
    }
};

} // namespace

class LibraryImportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        ImportPhotosDialog::setChooser({});
        PhotoLibraryService::setSharedLibrary(nullptr);
    }

    void aPhotoFolderBecomesALibraryElsewhereAndRecentlyDeletedIsEmptiedOnRequest() {
        const fs::path shared = test::sharedDir();
        const fs::path jpeg = shared / "fixtures/jpeg/IMG_1064.jpeg", heic = shared / "fixtures/heic/IMG_1853.HEIC";
        if (shared.empty() || !fs::exists(jpeg) || !fs::exists(heic)) QSKIP("the shared phone photos are not here");
        test::ModelHarness h(PhotoLibraryAccess::live());
        const fs::path phone = h.folder() / "Phone", libraryFolder = h.folder() / "New Library";
        fs::create_directories(phone);
        fs::copy_file(heic, phone / "IMG_1853.HEIC");
        for (int i = 0; i < 5; ++i) fs::copy_file(jpeg, phone / ("IMG_10" + std::to_string(64 + i) + ".jpeg"));
        test::writeFile(phone / "notes.txt", "not a photo");
        const UiContext context{.mainQueue = &h.main, .model = h.model.get(), .settings = &h.settings};

        WelcomeView welcome(context);
        welcome.resize(700, 600);
        welcome.show();
        QStringList asked;
        welcome.chooser().setAsk([&](const QString&, const QString&, LibraryFolderChooser::Pick, QWidget*) {
            asked << "ask";
            return std::optional<QString>(QString::fromStdString((asked.size() == 1 ? phone : libraryFolder).string()));
        });
        ImportHold hold;
        std::vector<Connection> observing;
        QString offer;
        welcome.chooser().setOffer([&](const QString& title, const QString& message, const QString&, QWidget*) {
            offer = title + ": " + message;
            return true;
        });
        welcome.openButton()->click();
        QCOMPARE(offer, QString("This Folder Holds Photos: “Phone” holds photos but no Pressbloom library. Choose a new, "
                                "empty folder for a library, and the photos are imported into it; “Phone” itself is "
                                "not changed."));
        // Holding the worker needs the library the flow makes, before its import writes.
        QTRY_VERIFY_WITH_TIMEOUT(PhotoLibraryService::sharedLibrary() || shownTopLevel<ImportPhotosDialog>(), test::workLimitMs);
        if (auto library = PhotoLibraryService::sharedLibrary())
            observing.push_back(library->observe([&] { hold.committed(); }));
        QTRY_VERIFY_WITH_TIMEOUT(shownTopLevel<ImportPhotosDialog>(), test::workLimitMs);
        auto* dialog = shownTopLevel<ImportPhotosDialog>();
        QCOMPARE(h.model->authorization(), Status::authorized);
        QVERIFY2(!fs::exists(phone / "library.db"), "the photo folder is left as it was");

        QTRY_VERIFY_WITH_TIMEOUT(hold.held(), test::workLimitMs);
        // Held in the first batch of four, or in the second when the watch began late.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->progressLine().startsWith("Importing"), test::workLimitMs);
        const bool first = dialog->progressLine() == "Importing 1 of 6…";
        QCOMPARE(dialog->progressLine(), QString(first ? "Importing 1 of 6…" : "Importing 5 of 6…"));
        QCOMPARE(dialog->currentFile(), QString(first ? "IMG_1064.jpeg" : "IMG_1068.jpeg"));
        QCOMPARE(dialog->button()->text(), QString("Cancel"));
        test::saveScreenshots(*dialog, "import-progress");
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->heading(), QString("Import Finished"), test::workLimitMs);
        QVERIFY2(h.model->scan().isScanning() || h.model->scan().hasLibrary(), "the import leads into a scan of the library");
        QCOMPARE(dialog->summary(), QString("Imported 6 items into the library. 1 file was skipped:"));
        QVERIFY2(dialog->skipped().contains("notes.txt"), qPrintable(dialog->skipped()));
        test::saveScreenshots(*dialog, "import-summary");
        QPointer<ImportPhotosDialog> closing = dialog;
        dialog->button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!closing, test::workLimitMs);
        observing.clear();

        auto library = PhotoLibraryService::sharedLibrary();
        QCOMPARE(library->folder(), libraryFolder);
        QCOMPARE(library->fetchAssets({}).size(), std::size_t(6));
        const auto before = bytesUnder(libraryFolder);
        QVERIFY(before != noAnswer);

        // The import led into the scan of the new library by itself. One JPEG is queued as "Add to
        // Queue" does, confirmed as the photo run's dialog does, and compressed; its copy goes into
        // the library.
        AppModel& model = *h.model;
        std::optional<MediaItem> photo;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto& candidate : model.photoList().photoIndex().photos)
                    if (candidate.filename == "IMG_1064.jpeg" && candidate.sizeBytes > 0) photo = MediaItem(candidate);
                return photo && model.scan().hasLibrary() && !model.scan().isScanning();
            }(), test::workLimitMs);
        std::optional<EnqueueOutcome> queued;
        model.enqueuer().enqueue({*photo}, std::nullopt, std::nullopt, [&](const EnqueueOutcome& outcome) { queued = outcome; });
        QTRY_VERIFY_WITH_TIMEOUT(model.photoRunChecker().pending() || (queued && queued->queued == 1), test::workLimitMs);
        if (model.photoRunChecker().pending()) model.photoRunChecker().confirm();
        QTRY_COMPARE_WITH_TIMEOUT(model.queue().jobs().size(), std::size_t(1), test::workLimitMs);
        const std::string jobID = model.queue().jobs().front().id;
        QCOMPARE(model.queue().jobs().front().libraryFolder, std::optional(libraryFolder.string()));
        model.queue().start();
        QTRY_VERIFY_WITH_TIMEOUT(model.queue().jobs().front().run.status != JobStatus::pending &&
                                     model.queue().jobs().front().run.status != JobStatus::running, test::workLimitMs);
        const EncodeJob& job = model.queue().jobs().front();
        QVERIFY2(job.run.status == JobStatus::completed, job.run.error ? job.run.error->c_str() : "not completed");
        QVERIFY(job.result.outputSize && job.result.sourceSize && *job.result.outputSize < *job.result.sourceSize);
        QVERIFY(job.result.importedAssetIdentifier);
        QCOMPARE(library->fetchAssets({}).size(), std::size_t(7));
        std::optional<std::optional<std::string>> moved;
        model.originalsDeletion().move({jobID}, {}, [&](const std::optional<std::string>& refusal) { moved = refusal; });
        QTRY_VERIFY_WITH_TIMEOUT(moved.has_value(), test::workLimitMs);
        QVERIFY2(!*moved, moved->value_or("").c_str());
        QCOMPARE(library->fetchAssets({}).size(), std::size_t(6));

        // The confirmation: what goes, how much, that it is final, and Cancel as the default.
        QString message;
        bool cancelIsDefault = false;
        const auto confirm = [&](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            QVERIFY(box);
            message = box->informativeText();
            cancelIsDefault = box->defaultButton() && box->buttonRole(box->defaultButton()) == QMessageBox::RejectRole;
            test::saveScreenshots(*box, "empty-recently-deleted");
            for (auto* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
        };
        // The Overview's line says what Recently Deleted holds and offers to empty it.
        QWidget overview;
        auto* line = new RecentlyDeletedLine(context, &overview);
        (new QVBoxLayout(&overview))->addWidget(line);
        overview.resize(640, 80);
        overview.show();
        line->look();
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), test::workLimitMs);
        QVERIFY2(line->text().startsWith("Recently Deleted holds 1 item ("), qPrintable(line->text()));
        test::saveScreenshots(overview, "overview-recently-deleted");
        test::DialogAnswers answers({confirm});
        line->emptyButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), test::workLimitMs);
        QVERIFY(cancelIsDefault);
        QVERIFY2(message.startsWith("The 1 item in Recently Deleted (") && message.endsWith("This cannot be undone."),
                 qPrintable(message));
        QTRY_COMPARE_WITH_TIMEOUT(library->countAssets({.includeHidden = true, .includeTrashed = true}), std::int64_t(6), test::workLimitMs);
        // The rows go first and the files after them, on the emptying's thread.
        QTRY_VERIFY2_WITH_TIMEOUT(bytesUnder(libraryFolder) < before, "the copy took less room than its original",
                                  test::workLimitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(line->isHidden(), "an empty Recently Deleted has no line", test::workLimitMs);
        QVERIFY(library->verifyIntegrity().empty());
    }
};

SHRINKWELL_QTEST_MAIN(LibraryImportTest)
#include "LibraryImportTest.moc"
