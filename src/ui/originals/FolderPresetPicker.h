#pragma once
// A row of pill buttons that sets a layout's folders to one of the four ready-made arrangements and
// shows which one the layout has ("Custom" when none). It reads and writes the layout through the
// two functions it is given: the editor's working copy, or the stored setting.
#include "model/settings/OriginalsLayout.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace shrinkwell {

class FolderPresetChip : public QAbstractButton {
    Q_OBJECT

public:
    FolderPresetChip(const QString& title, const QString& symbol, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

class FolderPresetPicker : public QWidget {
    Q_OBJECT

public:
    using Get = std::function<OriginalsLayout()>;
    using Set = std::function<void(const OriginalsLayout&)>;

    FolderPresetPicker(Get get, Set set, QWidget* parent = nullptr);

    // Shows the selection of the layout as it is now; the owner calls it after a change.
    void refresh();
    // A preset's chip, or the "Custom" chip for none.
    FolderPresetChip* chip(std::optional<OriginalsLayout::FolderPreset> preset) const;

private:
    Get get_;
    Set set_;
    std::vector<FolderPresetChip*> presets_;
    FolderPresetChip* custom_;
};

} // namespace shrinkwell
