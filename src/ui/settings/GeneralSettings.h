#pragma once
// The General tab: the library's folder with the way to another library, whether the queue starts
// by itself, which clips are processed and listed, and quiet mode, offered only where a fan speed can
// be read.
#include "ui/base/UiContext.h"
#include "ui/main/LibraryFolderChooser.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QPushButton;

namespace shrinkwell {

class LabelledRow;
class PathLabel;
class SettingsToggle;

class GeneralSettings : public QWidget {
    Q_OBJECT

public:
    explicit GeneralSettings(const UiContext& context, QWidget* parent = nullptr);

    // The fan limits quiet mode offers, in revolutions per minute.
    static constexpr int fanLimits[] = {2500, 3000, 3500, 4000};
    // The fan limit row's second line for a reported minimum; empty without one.
    static QString fanMinimumHint(std::optional<double> minimumRPM);

    SettingsToggle* quietToggle() const { return quiet_; }
    QComboBox* fanLimit() const { return fanLimit_; }
    LabelledRow* fanLimitRow() const { return fanLimitRow_; }
    SettingsToggle* dolbyVisionToggle() const { return dolbyVision_; }
    QPushButton* changeLibraryButton() const { return changeLibrary_; }
    QString libraryPath() const;
    LibraryFolderChooser& libraryChooser() { return libraryChooser_; }

private:
    void refresh();

    UiContext context_;
    LibraryFolderChooser libraryChooser_;
    PathLabel* libraryPath_;
    QPushButton* changeLibrary_;
    SettingsToggle* startQueue_;
    SettingsToggle* dolbyVision_;
    SettingsToggle* hideFinished_;
    SettingsToggle* quiet_;
    QComboBox* fanLimit_;
    LabelledRow* fanLimitRow_;
    Connection observer_;
};

} // namespace shrinkwell
