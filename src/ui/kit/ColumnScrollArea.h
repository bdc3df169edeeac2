#pragma once
// A column that scrolls only vertically and asks for the width its content needs at the least (a
// larger font widens it), so the pane that holds it grows instead of cutting the content at the
// right. Its pickers and spin boxes take the wheel only with the keyboard focus.
#include <QScrollArea>

namespace shrinkwell {

class ColumnScrollArea final : public QScrollArea {
    Q_OBJECT

public:
    explicit ColumnScrollArea(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace shrinkwell
