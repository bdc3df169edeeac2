#pragma once
// The toolbar's filter menu of the Photos and Videos screens: one photo filter with its count and
// size, a year, or a source resolution, and "Hide Finished". The button's icon shows when a filter
// narrows the list.
#include "ui/base/SidebarSection.h"
#include "runtime/Signal.h"

#include <QToolButton>

#include <vector>

class QMenu;

namespace shrinkwell {

struct UiContext;
class WindowState;

class BrowserFilters : public QToolButton {
    Q_OBJECT
public:
    // `section`: photos or videos.
    BrowserFilters(const UiContext& context, WindowState& window, SidebarSection section, QWidget* parent = nullptr);

    bool isFiltered() const;
    // Fills the menu from the current filters and figures; it is rebuilt each time it opens.
    void rebuild();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool isPhotos() const { return section_ != SidebarSection::videos; }
    void addPhotoItems();
    void addYearMenu();
    void addResolutionItems();
    void refreshLabel();
    void clearSelection();

    const UiContext& context_;
    WindowState& window_;
    SidebarSection section_;
    QMenu* menu_;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
