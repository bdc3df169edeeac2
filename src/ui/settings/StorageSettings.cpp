/*
 * Builds the page for the output folder and for what is kept in it. Both folder buttons lead to
 * useFolder(), which stores a folder only after it has passed the check, while the switches store
 * their value directly. The settings' changed signal then calls refresh(), which fills every row
 * from the stored values, so the controls hold no state of their own. The rows depend on each
 * other's settings: import decides whether the copies switch is free, and keeping originals
 * decides whether the layout block is enabled.
 */
#include "ui/settings/StorageSettings.h"

#include "appmodel/AppModel.h"
#include "appmodel/jobs/JobsModel.h"
#include "appmodel/settings/OutputRootCheck.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/FileActions.h"
#include "ui/settings/PathLabel.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/SettingsToggle.h"
#include "ui/originals/OriginalsLayoutSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace shrinkwell {

// The folder picker is held as a function so that setChooseFolder() can swap it; by default it
// opens with this page as its parent.
StorageSettings::StorageSettings(const UiContext& context, QWidget* parent)
    : QWidget(parent), context_(context), choose_([this](const QString& start) { return FileActions::chooseFolder(start, this); }) {
    AppSettings& settings = *context.settings;
    auto* layout = new QVBoxLayout(this);

    auto* folder = new SettingsSection(tr("Folder"), this);
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    path_ = new PathLabel;
    chooseButton_ = new QPushButton(tr("Choose…"));
    useDefault_ = new QPushButton(tr("Use Default"));
    useDefault_->setToolTip(tr("Back to %1").arg(PathLabel::tildePath(Workspace::defaultRoot().string())));
    row->addWidget(path_, 1);
    row->addWidget(chooseButton_);
    row->addWidget(useDefault_);
    connect(chooseButton_, &QPushButton::clicked, this, [this] {
        // The picker starts at the current root, and a cancelled choice returns none, which leaves
        // the root untouched.
        if (auto chosen = choose_(QString::fromStdString(context_.settings->outputRootPath()))) useFolder(*chosen);
    });
    connect(useDefault_, &QPushButton::clicked, this,
            [this] { useFolder(QString::fromStdString(Workspace::defaultRoot().string())); });
    // The row has no content of its own: the path and its buttons go on the line below, where a
    // long path gets more width.
    auto* location = new LabelledRow(tr("Location"),
                                     tr("Originals, Compressed and Temp are created inside, along with the journal "
                                        "and report."),
                                     nullptr);
    folder->add(location);
    folder->add(controls);
    layout->addWidget(folder);

    auto* keep = new SettingsSection(tr("Keep in the folder"), this);
    originals_ = new SettingsToggle("Originals from the library");
    connect(originals_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setKeepOriginals(on); });
    copies_ = new SettingsToggle("Compressed copies");
    connect(copies_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setKeepCompressedCopies(on); });
    keep->add(originals_);
    keep->add(copies_);
    layout->addWidget(keep);

    auto* block = new SettingsSection(tr("Originals Folder Layout"), this);
    layoutBlock_ = block;
    layoutSection_ = new OriginalsLayoutSection(context);
    block->add(layoutSection_);
    layout->addWidget(block);
    layout->addStretch();

    observer_ = settings.changed.connect([this](std::string_view) { refresh(); });
    refresh();
}

QLabel* StorageSettings::pathLabel() const { return path_; }

bool StorageSettings::useFolder(const QString& folder) {
    const std::filesystem::path chosen = folder.toStdString();
    // The check comes before anything is stored, so a refused folder leaves the old root in force.
    // The default folder goes through it as well.
    if (auto problem = OutputRootCheck::problem(chosen)) {
        lastProblem_ = QString::fromStdString(*problem);
        QMessageBox box(QMessageBox::Warning, tr("This folder cannot be used"), lastProblem_, QMessageBox::Ok, this);
        box.setWindowModality(Qt::WindowModal);
        // The reason is already in lastProblem_ by now, so a page that is not visible still
        // reports it without a dialog that would block the caller until dismissed.
        if (isVisible()) box.exec();
        return false;
    }
    lastProblem_.clear();
    context_.settings->setOutputRootPath(chosen.string());
    return true;
}

HeldSpace StorageSettings::keptCopies() const {
    // A context without a jobs model counts as holding nothing.
    return context_.jobs ? context_.jobs->heldSpace({}, std::chrono::system_clock::now()) : HeldSpace{};
}

void StorageSettings::refresh() {
    const AppSettings& s = *context_.settings;
    path_->setPath(s.outputRootPath());
    // The button is hidden while the default is in use, as it would change nothing.
    useDefault_->setVisible(!s.usesDefaultOutputRoot());

    originals_->setChecked(s.keepOriginals());
    // Here off is the state that warns, since an original moved to Recently Deleted then has no
    // copy on disk.
    originals_->setDetail(s.keepOriginals()
                              ? "Each original is saved once its copy passes validation. After you move originals "
                                "to Recently Deleted in the library, this folder is the only place they remain."
                              : "Originals are not saved anywhere. Move one to Recently Deleted in the library, and "
                                "after 30 days it is gone for good.",
                          s.keepOriginals() ? Ink(LabelTier::secondary) : Ink(SystemColor::orange));
    // Without import the copies have nowhere else to be, so they always stay.
    copies_->setChecked(s.keepCompressedCopies() || !s.importIntoPhotos());
    // The forced check is display only: setChecked() is silent, so the stored choice survives.
    // With keeping off and import off the switch shows checked and greyed out; turning import on
    // shows it unchecked again.
    copies_->setEnabled(s.importIntoPhotos());
    // No import outranks the stored choice, so its text is tested first. The held space is worked
    // out only in the last case, and its figure is as old as the latest refresh.
    if (!s.importIntoPhotos())
        copies_->setDetail("Copies are not imported into the library, so they always stay here.");
    else if (s.keepCompressedCopies())
        copies_->setDetail("Copies stay here after they are imported into the library. Copies of local files always "
                           "stay here.");
    else
        copies_->setDetail("A copy is removed from here once it is imported into the library and verified. " +
                           QString::fromStdString(keptCopies().copiesAlreadyKeptText()) +
                           " Copies of local files always stay here.");
    // Disabling the block also disables the layout controls inside it, which have nothing to
    // arrange when no originals are saved.
    layoutBlock_->setEnabled(s.keepOriginals());
}

} // namespace shrinkwell
