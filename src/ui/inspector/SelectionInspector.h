#pragma once
// The inspector column of a browser section in a main window: it follows the section's selection
// and list and shows the selected items in the media inspector.
#include "ui/base/SidebarSection.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <vector>

namespace shrinkwell {

class MediaInspector;
class WindowState;
struct UiContext;

class SelectionInspector : public QWidget {
    Q_OBJECT

public:
    SelectionInspector(SidebarSection section, const UiContext& context, WindowState& window, QWidget* parent = nullptr);
    MediaInspector* inspector() const { return inspector_; }


private:
    void refresh();
    SidebarSection section_;
    WindowState& window_;
    MediaInspector* inspector_;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
