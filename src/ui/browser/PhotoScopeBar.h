#pragma once
// The RAW scope bar above the photo list while a RAW filter is chosen: all RAW photos, only RAW +
// JPEG pairs, or only RAW files without a JPEG, with their counts while the width allows.
#include "ui/base/SidebarSection.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <array>
#include <vector>

class QButtonGroup;
class QToolButton;

namespace shrinkwell {

struct UiContext;
class WindowState;

class PhotoScopeBar : public QWidget {
    Q_OBJECT
public:
    // Shows itself only while the photo filter is one of the three RAW scopes.
    PhotoScopeBar(const UiContext& context, WindowState& window, SidebarSection section, QWidget* parent = nullptr);

    QToolButton* segment(int index) const { return segments_[std::size_t(index)]; }
    bool showsCounts() const { return showsCounts_; }
    // Narrow enough for the segments without counts: the counts give way before the control is cut.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void label();
    int widthOf(bool withCounts) const;
    QString text(std::size_t segment, bool withCount) const;

    const UiContext& context_;
    WindowState& window_;
    SidebarSection section_;
    QButtonGroup* group_;
    std::array<QToolButton*, 3> segments_{};
    bool showsCounts_ = true;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
