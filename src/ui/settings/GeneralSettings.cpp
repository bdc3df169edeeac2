/*
 * Shows a page of settings that are stored in AppSettings as soon as they are changed, and set
 * again from there by refresh() at the end of construction and after any settings change. The
 * quiet mode controls go one step further: after storing the value they call syncQuietSettings()
 * on the model. What the page offers there depends on the model's governor, which refresh() asks
 * for a fan and its minimum speed.
 */
#include "ui/settings/GeneralSettings.h"

#include "appmodel/AppModel.h"
#include "ui/settings/PathLabel.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/SettingsToggle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace shrinkwell {

GeneralSettings::GeneralSettings(const UiContext& context, QWidget* parent)
    : QWidget(parent), context_(context), libraryChooser_(context) {
    AppSettings& settings = *context.settings;
    auto* layout = new QVBoxLayout(this);

    auto* library = new SettingsSection(tr("Library"), this);
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    libraryPath_ = new PathLabel;
    changeLibrary_ = new QPushButton(tr("Change…"));
    // In a dialog a push button can otherwise become the one that Enter presses, which would open
    // the library chooser unasked.
    changeLibrary_->setAutoDefault(false);
    changeLibrary_->setToolTip(tr("Open another library; the one open now is not changed"));
    row->addWidget(libraryPath_, 1);
    row->addWidget(changeLibrary_);
    connect(changeLibrary_, &QPushButton::clicked, this, [this] { libraryChooser_.open(this); });
    library->add(new LabelledRow(
        tr("Folder"), tr("The photos and videos Pressbloom looks through; their smaller copies go back into it."), nullptr));
    library->add(controls);
    layout->addWidget(library);

    auto* queue = new SettingsSection(tr("Queue"), this);
    startQueue_ = new SettingsToggle("Start Queue Automatically");
    startQueue_->setDetail("Encoding starts as soon as you add clips.");
    connect(startQueue_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setStartQueueAutomatically(on); });
    queue->add(startQueue_);
    layout->addWidget(queue);

    auto* clips = new SettingsSection(tr("Clips"), this);
    dolbyVision_ = new SettingsToggle("Process Dolby Vision that cannot be kept");
    connect(dolbyVision_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setIncludeDolbyVision(on); });
    hideFinished_ = new SettingsToggle("Hide finished clips");
    hideFinished_->setDetail("Done and Processed clips leave the list. Turn this off to see them again.");
    connect(hideFinished_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setHideFinishedClips(on); });
    clips->add(dolbyVision_);
    clips->add(hideFinished_);
    layout->addWidget(clips);

    auto* quietMode = new SettingsSection(tr("Quiet mode"), this);
    quiet_ = new SettingsToggle("Keep the fan below a limit");
    connect(quiet_, &SettingsToggle::toggled, this, [this](bool on) {
        // Stored first, then synced, so that the new value is already in the settings when the
        // model is called. The fan limit below keeps the same order.
        context_.settings->setQuietMode(on);
        context_.model->syncQuietSettings();
    });
    fanLimit_ = new QComboBox;
    for (int rpm : fanLimits) fanLimit_->addItem(QString::number(rpm) + " rpm", rpm);
    // activated reports the user's own choice and not the setCurrentIndex() in refresh(). The
    // speed comes from the item's data, not its text: index 1 gives 3000.
    connect(fanLimit_, &QComboBox::activated, this, [this](int index) {
        context_.settings->setQuietFanLimit(fanLimit_->itemData(index).toInt());
        context_.model->syncQuietSettings();
    });
    fanLimitRow_ = new LabelledRow(tr("Fan limit"), {}, fanLimit_);
    quietMode->add(quiet_);
    quietMode->add(fanLimitRow_);
    layout->addWidget(quietMode);
    layout->addStretch();

    // No update feed is configured, so there is no Updates section.
    observer_ = settings.changed.connect([this](std::string_view) { refresh(); });
    refresh();
}

// The finite check is needed on its own, as NaN would slip past both comparisons after it. The
// upper limit keeps the conversion to int in range. 1199.7 gives 1199 in the text, 0 still gives a
// hint, and -1 or 3000000000 give none.
QString GeneralSettings::fanMinimumHint(std::optional<double> minimumRPM) {
    // A minimum that is not a whole number of a sensible size gives no hint.
    if (!minimumRPM || !std::isfinite(*minimumRPM) || *minimumRPM < 0 || *minimumRPM > std::numeric_limits<int>::max())
        return {};
    return QString("The fan of this computer does not spin slower than %1 rpm.").arg(int(std::trunc(*minimumRPM)));
}

// Reads the label's tool tip, not its text or the settings, so the answer depends on what
// PathLabel::setPath() leaves there.
QString GeneralSettings::libraryPath() const { return libraryPath_->toolTip(); }

void GeneralSettings::refresh() {
    const AppSettings& settings = *context_.settings;
    libraryPath_->setPath(settings.photoLibraryFolder().string());
    startQueue_->setChecked(settings.startQueueAutomatically());
    dolbyVision_->setChecked(settings.includeDolbyVision());
    // The wording is the same either way; only the colour changes, to orange while the loss it
    // describes is accepted.
    dolbyVision_->setDetail("iPhone Dolby Vision is always kept. Other kinds lose the Dolby Vision layer, so they are "
                            "skipped unless this is on.",
                            settings.includeDolbyVision() ? Ink(SystemColor::orange) : Ink(LabelTier::secondary));
    hideFinished_->setChecked(settings.hideFinishedClips());

    // Quiet mode holds a fan below a limit, so it needs a fan speed to read; a temperature alone
    // does not do.
    const ThermalGovernor& governor = context_.model->governor();
    const bool hasFan = governor.hasFan();
    quiet_->setChecked(settings.quietMode());
    quiet_->box()->setEnabled(hasFan); // the detail stays readable: it says why
    quiet_->setDetail(hasFan ? "Encoding slows down as much as needed. Applies to the current job right away."
                             : "This computer does not report fan speed, so quiet mode is unavailable.");
    // Needs both: where no fan can be read, quiet mode may still be stored as on, but the limit
    // row stays hidden.
    fanLimitRow_->setVisible(hasFan && settings.quietMode());
    fanLimitRow_->setSecondLine(fanMinimumHint(governor.fanMinimumRPM()));
    const QSignalBlocker quiet(fanLimit_);
    // 3500 selects index 2. A stored limit that is not in fanLimits makes findData() return -1,
    // which leaves the box without a choice and the setting as it is.
    fanLimit_->setCurrentIndex(fanLimit_->findData(int(settings.quietFanLimit())));
}

} // namespace shrinkwell
