#pragma once
// The toolbar button that shows or hides the window's inspector column.
#include <QToolButton>

namespace shrinkwell {

class WindowState;

class InspectorToggle : public QToolButton {
    Q_OBJECT
public:
    explicit InspectorToggle(WindowState& window, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    WindowState& window_;
};

} // namespace shrinkwell
