/*
 * Builds the photo page as three groups of rows and ties each control to one stored setting. Data
 * runs in a circle: a user's action calls a setter on the shared settings, their changed signal
 * calls refresh(), and refresh() copies the stored values back into the controls along with the
 * detail texts, warning colours and visibility that depend on them. The circle ends there because
 * the controls are filled without setting off the handlers that store. The constructor must have
 * made every row before it subscribes and calls refresh(), which touches nearly all of them.
 */
#include "ui/settings/PhotosSettings.h"

#include "appmodel/AppModel.h"
#include "ui/kit/InfoButton.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/SettingsToggle.h"

#include <QComboBox>
#include <algorithm>
#include <iterator>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

// Must stay in the same order as the names added to the quality picker: a picked index is looked
// up here, and refresh() searches here for the index to show.
constexpr PhotoQuality qualities[] = {PhotoQuality::high, PhotoQuality::balanced, PhotoQuality::smaller};

QString qualityDetail(PhotoQuality quality) {
    switch (quality) {
    case PhotoQuality::high: return "Nearly lossless. JPEG photos usually shrink by about a third.";
    case PhotoQuality::balanced: return "Looks the same on screen. JPEG photos usually shrink by about half.";
    case PhotoQuality::smaller: return "For archives. Fine detail may soften when zoomed in.";
    }
    // Reached only by a value outside the cases above; the empty text then makes the row hide its
    // second line.
    return {};
}

// Orange marks a setting whose present state costs the user something; otherwise the detail keeps
// the quiet secondary colour.
Ink warnWhen(bool warning) { return warning ? Ink(SystemColor::orange) : Ink(LabelTier::secondary); }

// Shows the stored text unless the user is typing in the field: the stored value is tidied (trimmed),
// and putting it back mid-word would eat the space just typed.
void showStored(QLineEdit* field, const std::string& stored) {
    // A field passed over here catches up at the next refresh that finds it without focus.
    if (field->hasFocus()) return;
    const QSignalBlocker quiet(field);
    field->setText(QString::fromStdString(stored));
}

} // namespace

PhotosSettings::PhotosSettings(const UiContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    // The handlers below capture this reference, so the settings object must exist now and outlive
    // the page.
    AppSettings& settings = *context.settings;
    auto* layout = new QVBoxLayout(this);

    auto* compression = new SettingsSection(tr("Photo compression"), this);
    quality_ = new QComboBox;
    for (const char* name : {"High", "Balanced", "Smaller"}) quality_->addItem(name);
    // The picker emits activated only for a user's choice, not for setCurrentIndex(), so refresh()
    // cannot store through here. The clamp keeps the lookup inside the three entries.
    connect(quality_, &QComboBox::activated, this,
            [&settings](int index) { settings.setPhotoQuality(qualities[std::clamp(index, 0, 2)]); });
    qualityRow_ = new LabelledRow(tr("HEIC quality"), {}, quality_);
    compression->add(qualityRow_);

    // A row takes a single content widget, so the info button and the picker share this box; its
    // margins are zero to keep it in line with the other rows.
    auto* resolutionBox = new QWidget;
    auto* resolutionRow = new QHBoxLayout(resolutionBox);
    resolutionRow->setContentsMargins(0, 0, 0, 0);
    resolutionRow->setSpacing(6);
    resolutionRow->addWidget(new InfoButton(QString::fromUtf8(photoResolutionInfo)));
    resolution_ = new QComboBox;
    resolution_->addItems({"Automatic", "Original"});
    connect(resolution_, &QComboBox::activated, this, [&settings](int index) {
        settings.setPhotoResolution(index == 1 ? PhotoResolution::original : PhotoResolution::automatic);
    });
    resolutionRow->addWidget(resolution_);
    compression->add(new LabelledRow(tr("Resolution"), {}, resolutionBox));

    png_ = new SettingsToggle("Include screenshots and PNG");
    png_->setDetail("PNG shrinks the most, but small text in screenshots can lose sharpness.");
    connect(png_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setIncludePNG(on); });
    raw_ = new SettingsToggle("Convert RAW to HEIC");
    connect(raw_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setIncludeRAW(on); });
    editable_ = new SettingsToggle("Keep edits editable");
    connect(editable_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setKeepEditsEditable(on); });
    // The casts give the braced list one element type, without which the loop would not compile;
    // the order here is the order on screen.
    for (QWidget* row : {static_cast<QWidget*>(png_), static_cast<QWidget*>(raw_), static_cast<QWidget*>(editable_)})
        compression->add(row);
    layout->addWidget(compression);

    auto* copies = new SettingsSection(tr("Copies"), this);
    import_ = new SettingsToggle("Import into the library");
    import_->setDetail("Each validated copy is imported right away with the original's date, location and Hidden "
                       "state.");
    connect(import_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setImportIntoPhotos(on); });
    copyAlbums_ = new SettingsToggle("Copy albums and Favorites");
    copyAlbums_->setDetail("Shared and smart albums cannot be changed and are listed in the job notes.");
    connect(copyAlbums_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setCopyAlbums(on); });
    copyTitles_ = new SettingsToggle("Copy titles, captions and keywords");
    connect(copyTitles_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setCopyTitles(on); });
    keywords_ = new QLineEdit;
    keywords_->setMinimumWidth(200);
    // textEdited fires for the user's typing but not for setText(), so filling the field from the
    // settings does not store it again. Each keystroke is stored at once.
    connect(keywords_, &QLineEdit::textEdited, this,
            [&settings](const QString& text) { settings.setCopyKeywords(text.toStdString()); });
    keywordsRow_ = new LabelledRow(tr("Keywords for copies"),
                                   tr("Separated by commas. Find all copies with Search or a Smart Album."), keywords_);
    for (QWidget* row : {static_cast<QWidget*>(import_), static_cast<QWidget*>(copyAlbums_),
                         static_cast<QWidget*>(copyTitles_), static_cast<QWidget*>(keywordsRow_)})
        copies->add(row);
    layout->addWidget(copies);

    auto* originals = new SettingsSection(tr("Originals"), this);
    addToAlbum_ = new SettingsToggle("Add originals to an album");
    addToAlbum_->setDetail("Only originals whose copy passed validation, so you can review them first.");
    connect(addToAlbum_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setAddToAlbum(on); });
    albumName_ = new QLineEdit;
    albumName_->setMinimumWidth(200);
    connect(albumName_, &QLineEdit::textEdited, this,
            [&settings](const QString& text) { settings.setAlbumName(text.toStdString()); });
    // A name left blank falls back to the default: the field shows what is stored once the user leaves it.
    connect(albumName_, &QLineEdit::editingFinished, this, [this] {
        // This writes the field directly instead of through showStored(), because Return also ends
        // editing while the field still has focus, and showStored() would then skip it.
        const QSignalBlocker quiet(albumName_);
        albumName_->setText(QString::fromStdString(context_.settings->albumName()));
    });
    albumRow_ = new LabelledRow(tr("Album name"), {}, albumName_);
    delete_ = new SettingsToggle("Move originals to Recently Deleted when the queue finishes");
    connect(delete_, &SettingsToggle::toggled, this, [&settings](bool on) { settings.setDeleteOriginalsWhenDone(on); });
    for (QWidget* row : {static_cast<QWidget*>(addToAlbum_), static_cast<QWidget*>(albumRow_), static_cast<QWidget*>(delete_)})
        originals->add(row);
    layout->addWidget(originals);
    layout->addStretch();

    // Any change refreshes the whole page, whichever setting it names, since one setting can
    // affect several rows: import alone decides the visibility of three and whether a fourth is
    // enabled.
    observer_ = settings.changed.connect([this](std::string_view) { refresh(); });
    refresh();
}

void PhotosSettings::refresh() {
    const AppSettings& s = *context_.settings;
    {
        const QSignalBlocker quietQuality(quality_);
        const QSignalBlocker quietResolution(resolution_);
        // The distance from the start of the table is the picker's index: balanced is found at the
        // second entry and gives 1.
        quality_->setCurrentIndex(int(std::find(std::begin(qualities), std::end(qualities), s.photoQuality()) -
                                      std::begin(qualities)));
        resolution_->setCurrentIndex(s.photoResolution() == PhotoResolution::original ? 1 : 0);
    }
    qualityRow_->setSecondLine(qualityDetail(s.photoQuality()));
    png_->setChecked(s.includePNG());
    raw_->setChecked(s.includeRAW());
    // Text and colour both follow the switch: turned on, the RAW detail warns in orange. Its
    // mention of the Storage tab also gives the row a button to that tab.
    raw_->setDetail(s.includeRAW()
                        ? "RAW photos shrink by 80–90%, but the copy can no longer be re-developed: white balance and "
                          "shadow detail are fixed. Turn on Originals from the library in Settings → Storage to keep "
                          "the RAW files."
                        : "Off: RAW photos and RAW + JPEG pairs stay as they are.",
                    warnWhen(s.includeRAW()));
    // The warning is the other way round from RAW: here it is turning the switch off that loses
    // something, so the orange text belongs to off.
    editable_->setChecked(s.keepEditsEditable());
    editable_->setDetail(s.keepEditsEditable()
                             ? "The copy of an edited photo keeps its edits: you can still change or revert them in "
                               "the library. The library stores both the original and the edited picture for it, so "
                               "such a copy saves less space."
                             : "Off: the copy is made from the edited picture. It saves the most space, but the edits "
                               "can no longer be changed or reverted, and Live Photos with Loop or Bounce stay as "
                               "they are.",
                         warnWhen(!s.keepEditsEditable()));

    import_->setChecked(s.importIntoPhotos());
    copyAlbums_->setChecked(s.copyAlbums());
    copyTitles_->setChecked(s.copyTitles());
    // These rows only matter to copies that are imported. Hiding them leaves their stored values
    // alone, so they come back as they were when import is turned on again.
    copyAlbums_->setVisible(s.importIntoPhotos());
    copyTitles_->setVisible(s.importIntoPhotos());
    // Keywords need both switches: with import on and titles off the row stays hidden.
    keywordsRow_->setVisible(s.importIntoPhotos() && s.copyTitles());
    showStored(keywords_, s.copyKeywords());

    addToAlbum_->setChecked(s.addToAlbum());
    albumRow_->setVisible(s.addToAlbum());
    showStored(albumName_, s.albumName());
    delete_->setChecked(s.deleteOriginalsWhenDone());
    // Without import the switch is greyed out but still shows the stored value, so it can be
    // checked and disabled at once.
    delete_->setEnabled(s.importIntoPhotos());
    // The wording depends on whether originals are kept on disk, the colour on both settings:
    // deletion on with originals kept stays secondary, deletion on without them turns orange, and
    // deletion off is secondary in either case.
    delete_->setDetail(s.keepOriginals()
                           ? "Only originals whose copy was imported and verified. You confirm once; they stay in "
                             "Recently Deleted for 30 days and are also kept in the Originals folder. Applies to "
                             "clips added after you turn this on."
                           : "Only originals whose copy was imported and verified. You confirm once; they stay in "
                             "Recently Deleted for 30 days. Originals are not kept on disk (see Storage), so after "
                             "that they are gone for good. Applies to clips added after you turn this on.",
                       warnWhen(s.deleteOriginalsWhenDone() && !s.keepOriginals()));
}

} // namespace shrinkwell
