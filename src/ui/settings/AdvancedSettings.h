#pragma once
// The Advanced tab: the scan and validation thresholds, the cached data (with a way to clear it and to
// open the storage folder), the external programs found, and the open-source notices.
#include "ui/base/UiContext.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace shrinkwell {

class LabelledRow;
class SettingsSection;

class AdvancedSettings : public QWidget {
    Q_OBJECT

public:
    explicit AdvancedSettings(const UiContext& context, QWidget* parent = nullptr);

    // Clears the caches as the confirmed "Clear Cache" does; `done` hears the problem sentence, if any.
    void clearCaches(std::function<void(std::optional<std::string>)> done = {});
    // Empties the thumbnails held in memory; the context's thumbnail service's unless set.
    void setForgetThumbnails(std::function<void()> forget) { forgetThumbnails_ = std::move(forget); }

    QSpinBox* minLongestSide() const { return minLongestSide_; }
    QDoubleSpinBox* durationTolerance() const { return tolerance_; }
    QLabel* lastScan() const { return lastScan_; }
    LabelledRow* cachedDataRow() const { return cached_; }
    QPushButton* showFolderButton() const { return showFolder_; }
    SettingsSection* toolsSection() const { return tools_; }
    // The folder "Show in File Manager" opens: the storage folder the model uses.
    QString storageFolder() const;

private:
    void refresh();
    void rebuildTools();
    void confirmClear();

    UiContext context_;
    QSpinBox* minLongestSide_;
    QDoubleSpinBox* tolerance_;
    QLabel* lastScan_;
    LabelledRow* cached_;
    QPushButton* showFolder_;
    SettingsSection* tools_;
    QWidget* toolRows_ = nullptr;
    std::function<void()> forgetThumbnails_;
    std::vector<Connection> observers_;
};

} // namespace shrinkwell
