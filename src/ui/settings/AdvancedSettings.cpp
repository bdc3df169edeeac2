/*
 * Builds a settings page whose controls write straight into the shared AppSettings and are filled
 * again from it. When the settings report a change, refresh() sets the number boxes, the status
 * lines and the tool rows from the current state; the model's cache, toolchain and estimate
 * signals end in the same place. The constructor has to create the widgets before its first
 * refresh(). Clearing the caches takes its own path, from a question box through clearCaches() to
 * CacheClearing.
 */
#include "ui/settings/AdvancedSettings.h"

#include "appmodel/AppModel.h"
#include "appmodel/VideoEstimates.h"
#include "appmodel/settings/CacheClearing.h"
#include "appmodel/settings/ToolStatus.h"
#include "appmodel/thumbnails/ThumbnailDiskCache.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/settings/OpenSourceLicensesSheet.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/SettingsToggle.h"

#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace shrinkwell {

namespace {

// The spin box's bounds: the setting's own range, within what the box can hold.
std::pair<double, double> bounds(std::string_view setting, double top) {
    // An end that is infinite or not a number cannot go into a spin box, so the low end falls back
    // to 0 and the high end to `top`. A range without an upper limit thus gives 100000 for the
    // longest side and 2 for the duration tolerance; a finite high end is used as it is, even
    // above `top`.
    const NumberRange range = AppSettings::range(setting).value_or(NumberRange{});
    return {std::isfinite(range.low) ? range.low : 0.0, std::isfinite(range.high) ? range.high : top};
}

QLabel* captionLabel(const QString& text) {
    auto* label = secondaryLabel(text);
    label->setWordWrap(false);
    return label;
}

} // namespace

AdvancedSettings::AdvancedSettings(const UiContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    // The lambdas below capture this by reference, which ties them to the settings object itself
    // and not to a local of the constructor. That object has to outlive the page.
    AppSettings& settings = *context.settings;
    // The lists would otherwise keep showing the pictures the cleared folder held.
    if (context.thumbnails)
        forgetThumbnails_ = [thumbnails = context.thumbnails] { thumbnails->provider().clearMemory(); };
    auto* layout = new QVBoxLayout(this);

    auto* scanning = new SettingsSection(tr("Scanning and validation"), this);
    minLongestSide_ = new QSpinBox;
    const auto [sideLow, sideHigh] = bounds("minLongestSide", 100'000);
    // Set before valueChanged is connected, here and for the tolerance below. Setting a range can
    // move the box's starting value of 0 up to the low end, and a connection already in place
    // would store that number over the user's setting.
    minLongestSide_->setRange(int(sideLow), int(sideHigh));
    minLongestSide_->setSuffix(" px");
    // The value is reported when editing ends, not at each key; typing 3840 could otherwise store
    // 384 on the way.
    minLongestSide_->setKeyboardTracking(false);
    minLongestSide_->setAlignment(Qt::AlignRight);
    connect(minLongestSide_, &QSpinBox::valueChanged, this, [&settings](int value) { settings.setMinLongestSide(value); });
    scanning->add(new LabelledRow("\u201c4K and higher\u201d starts at", tr("Measured along the long side of the video."),
                                  minLongestSide_));
    auto* deep = new SettingsToggle("Detect HDR and Dolby Vision while scanning");
    deep->setDetail("Only clips already on this computer are read; nothing is downloaded.");
    connect(deep, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setDeepAudit(on); });
    scanning->add(deep);
    tolerance_ = new QDoubleSpinBox;
    const auto [toleranceLow, toleranceHigh] = bounds("maxDurationDifference", 2);
    tolerance_->setRange(toleranceLow, toleranceHigh);
    tolerance_->setDecimals(2);
    tolerance_->setSingleStep(0.05);
    tolerance_->setSuffix(" seconds");
    tolerance_->setKeyboardTracking(false);
    tolerance_->setAlignment(Qt::AlignRight);
    connect(tolerance_, &QDoubleSpinBox::valueChanged, this,
            [&settings](double value) { settings.setMaxDurationDifference(Seconds(value)); });
    scanning->add(new LabelledRow(tr("Duration tolerance"), tr("How much the length of a copy may differ from the original."),
                                  tolerance_));
    layout->addWidget(scanning);

    auto* stored = new SettingsSection(tr("Stored data"), this);
    lastScan_ = captionLabel({});
    stored->add(new LabelledRow(tr("Last scan"), {}, lastScan_));
    auto* clear = new QPushButton(tr("Clear Cache…"));
    connect(clear, &QPushButton::clicked, this, &AdvancedSettings::confirmClear);
    cached_ = new LabelledRow(tr("Cached data"), {}, clear);
    stored->add(cached_);
    showFolder_ = new QPushButton(tr("Show in File Manager"));
    connect(showFolder_, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(storageFolder())); });
    stored->add(new LabelledRow(tr("Application data"),
                                tr("The queue, local file list and caches. Removing them never touches your videos."),
                                showFolder_));
    layout->addWidget(stored);

    tools_ = new SettingsSection(tr("Command-line tools"), this);
    layout->addWidget(tools_);

    auto* openSource = new SettingsSection(tr("Open source"), this);
    auto* licenses = new QPushButton(tr("Open Source Licenses…"));
    // exec() returns only once the sheet is closed, so it can live on the stack. Each click makes
    // a new one, which gathers the notices afresh.
    connect(licenses, &QPushButton::clicked, this, [this] {
        OpenSourceLicensesSheet sheet(this);
        sheet.exec();
    });
    openSource->add(new LabelledRow(tr("Included software"),
                                    "FFmpeg with x265, ExifTool, libheif, libvips, LibRaw, Exiv2, Little CMS, SQLite, "
                                    "Qt and the VMAF models, under their own licenses.",
                                    licenses));
    layout->addWidget(openSource);
    layout->addStretch();

    observers_.push_back(settings.changed.connect([this](std::string_view) { refresh(); }));
    AppModel& model = *context.model;
    for (Signal<>* source : {&model.cacheStatusChanged, &model.toolchainChanged})
        observers_.push_back(source->connect([this] { refresh(); }));
    observers_.push_back(VideoEstimates(model).onEstimatesChange([this] { refresh(); }));
    // Must come after the widgets above are made: refresh() uses their pointers without a check,
    // and the header gives them no initial value.
    refresh();
    deep->setChecked(settings.deepAudit());
    // `deep` is a local and so out of refresh()'s reach; its first value and later updates are
    // handled here.
    observers_.push_back(settings.changed.connect([deep, &settings](std::string_view) { deep->setChecked(settings.deepAudit()); }));
}

QString AdvancedSettings::storageFolder() const {
    return QString::fromStdString(context_.model->storageDirectory().string());
}

// Runs after a change of any setting, whichever it was, and updates the whole page, tool rows
// included. Code added here must not store a setting unconditionally, or one run could set off the
// next.
void AdvancedSettings::refresh() {
    const AppSettings& s = *context_.settings;
    {
        // Filling the boxes must not count as an edit. A stored tolerance of 0.126 shows as 0.13
        // with two decimals; without the blockers valueChanged would write the rounded number
        // back.
        const QSignalBlocker quietSide(minLongestSide_);
        const QSignalBlocker quietTolerance(tolerance_);
        minLongestSide_->setValue(int(s.minLongestSide()));
        tolerance_->setValue(s.maxDurationDifference().count());
    }
    const AppModel::CacheStatus& status = context_.model->cacheStatus();
    lastScan_->setText(QString::fromStdString(CacheClearing::lastScan(status.scannedAt, status.candidateCount)));
    cached_->setSecondLine(
        QString::fromStdString(CacheClearing::cachedData(status.probeCount, VideoEstimates(*context_.model).count())));
    rebuildTools();
}

void AdvancedSettings::rebuildTools() {
    const std::vector<ToolStatus> tools = ToolStatus::lookUp();
    const bool ships = ToolStatus::shipsTools();
    tools_->setVisible(ToolStatus::showsSection(tools, ships));
    // Null on the first run, where delete does nothing. Later runs remove the old rows with their
    // child widgets, so the section holds one set at a time.
    delete toolRows_;
    toolRows_ = new QWidget;
    auto* rows = new QVBoxLayout(toolRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    for (const ToolStatus& tool : tools) {
        const SystemColor missing = tool.required ? SystemColor::red : SystemColor::orange;
        auto* name = new SymbolLabel;
        name->set(tool.found ? "checkmark.circle.fill" : "xmark.circle",
                  tool.found ? Ink(SystemColor::green) : Ink(missing), QString::fromStdString(tool.name),
                  LabelTier::primary);
        // A built-in tool shows a short text and keeps its path in the tool tip; another found
        // tool shows the path itself, selectable for copying. A missing one is worded and coloured
        // by need: red "Not found" when required, orange "Not installed" when optional.
        QLabel* where = nullptr;
        if (tool.found && tool.builtIn) {
            where = captionLabel(tr("Built in"));
            where->setToolTip(QString::fromStdString(tool.found->string()));
        } else if (tool.found) {
            where = captionLabel(QString::fromStdString(tool.found->string()));
            where->setFont(QFont("DejaVu Sans Mono", where->font().pointSize()));
            where->setTextInteractionFlags(Qt::TextSelectableByMouse);
        } else {
            where = new QLabel(tool.required ? tr("Not found") : tr("Not installed"));
            QPalette ink = where->palette();
            ink.setColor(QPalette::WindowText, Brand::color(missing, palette()));
            where->setPalette(ink);
        }
        auto* row = new LabelledRow({}, QString::fromStdString(tool.note), where);
        row->titleLabel()->hide();
        // Puts the symbol and name where the hidden title would stand. The cast relies on the
        // first item of LabelledRow's layout being a vertical box layout; nothing checks that, so
        // a change to how LabelledRow is laid out has to be followed here.
        static_cast<QVBoxLayout*>(row->layout()->itemAt(0)->layout())->insertWidget(0, name);
        rows->addWidget(row);
    }
    auto* again = new QPushButton(tr("Check Again"));
    connect(again, &QPushButton::clicked, this, [this] { context_.model->checkToolchain(); });
    auto* againRow = new QHBoxLayout;
    againRow->addWidget(again);
    againRow->addStretch();
    rows->addLayout(againRow);
    if (!ships) {
        auto* hint = captionLabel("Install with: sudo apt install ffmpeg libimage-exiftool-perl gpac");
        hint->setFont(QFont("DejaVu Sans Mono", hint->font().pointSize()));
        // The command is longer than the group is wide at a large scale: it wraps at its spaces.
        hint->setWordWrap(true);
        hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addWidget(hint);
    }
    tools_->add(toolRows_);
}

void AdvancedSettings::confirmClear() {
    QMessageBox ask(QMessageBox::Question, tr("Clear cached data?"), tr("Clear cached data?"), QMessageBox::NoButton, this);
    ask.setInformativeText(tr("Scan results, size estimates and thumbnails are removed and rebuilt when needed. Your "
                              "videos and the queue are not affected."));
    ask.setWindowModality(Qt::WindowModal);
    QPushButton* cancel = ask.addButton(QMessageBox::Cancel);
    QPushButton* clear = ask.addButton(tr("Clear Cache"), QMessageBox::DestructiveRole);
    // Enter takes the default button, so it leaves the caches alone.
    ask.setDefaultButton(cancel);
    ask.exec();
    // The clear button is a custom one, which the result of exec() does not identify; comparing
    // the clicked button does. Cancelling or closing the box ends here.
    if (ask.clickedButton() != clear) return;
    clearCaches([this](std::optional<std::string> problem) {
        if (!problem) return;
        QMessageBox box(QMessageBox::Warning, tr("Some cached data is still there"), QString::fromStdString(*problem),
                        QMessageBox::Ok, this);
        box.setWindowModality(Qt::WindowModal);
        box.exec();
    });
}

// forgetThumbnails_ is read at each call, so a function given to setForgetThumbnails() counts from
// the next clearing on. It is handed on empty when the context has no thumbnail service and none
// was given.
void AdvancedSettings::clearCaches(std::function<void(std::optional<std::string>)> done) {
    CacheClearing::clear(*context_.model, ThumbnailDiskCache::defaultFolder(), forgetThumbnails_, std::move(done));
}

} // namespace shrinkwell
