#pragma once
// The switch row every settings tab uses: the title beside the switch, a detail line under it whose
// colour says whether it explains or warns, and a button for each settings tab the detail names.
#include "ui/kit/Brand.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace shrinkwell {

class SettingsToggle : public QWidget {
    Q_OBJECT

public:
    explicit SettingsToggle(const QString& title, QWidget* parent = nullptr);

    // Without announcing `toggled`.
    void setChecked(bool on);
    bool isChecked() const;
    // The detail line in `ink`; a "Settings → Tab" mention grows a button that opens that tab.
    void setDetail(const QString& text, Ink ink = LabelTier::secondary);
    QString detail() const;
    Ink detailInk() const { return ink_; }
    QCheckBox* box() const { return box_; }

Q_SIGNALS:
    void toggled(bool on);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintDetail();

    QCheckBox* box_;
    QLabel* detail_;
    QWidget* buttons_ = nullptr;
    QVBoxLayout* column_;
    Ink ink_ = LabelTier::secondary;
};

} // namespace shrinkwell
