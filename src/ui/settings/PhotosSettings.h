/*
 * Declares the page and hands out some of its controls so that other code can read or drive them.
 * The constructor creates them all, and they stay the same objects for the page's life.
 */
#pragma once
// The Photos tab: how photos are compressed, and what a copy takes over in the library around it.
#include "ui/base/UiContext.h"
#include "runtime/Signal.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace shrinkwell {

class LabelledRow;
class SettingsToggle;

class PhotosSettings : public QWidget {
    Q_OBJECT

public:
    // `context.settings` must not be null, as the constructor dereferences it straight away.
    explicit PhotosSettings(const UiContext& context, QWidget* parent = nullptr);

    QComboBox* quality() const { return quality_; }
    LabelledRow* qualityRow() const { return qualityRow_; }
    SettingsToggle* rawToggle() const { return raw_; }
    SettingsToggle* importToggle() const { return import_; }
    SettingsToggle* copyAlbumsToggle() const { return copyAlbums_; }
    SettingsToggle* copyTitlesToggle() const { return copyTitles_; }
    LabelledRow* keywordsRow() const { return keywordsRow_; }
    QLineEdit* albumName() const { return albumName_; }
    LabelledRow* albumRow() const { return albumRow_; }
    SettingsToggle* deleteToggle() const { return delete_; }

private:
    // Copies the stored settings into the controls and never stores anything itself, so it may run
    // after any change.
    void refresh();

    UiContext context_;
    QComboBox* quality_;
    LabelledRow* qualityRow_;
    QComboBox* resolution_;
    SettingsToggle* png_;
    SettingsToggle* raw_;
    SettingsToggle* editable_;
    SettingsToggle* import_;
    SettingsToggle* copyAlbums_;
    SettingsToggle* copyTitles_;
    QLineEdit* keywords_;
    LabelledRow* keywordsRow_;
    SettingsToggle* addToAlbum_;
    QLineEdit* albumName_;
    LabelledRow* albumRow_;
    SettingsToggle* delete_;
    // Holds the subscription to the settings' changed signal that drives refresh().
    Connection observer_;
};

} // namespace shrinkwell
