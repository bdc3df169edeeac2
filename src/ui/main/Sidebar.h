#pragma once
// The main window's first column: the sections with their counts, the media types and the album tree
// of a read library, and the saved-space footer. It keeps no state beyond the two groups' expansion;
// everything it shows is read from the models when they announce a change.
#include "ui/base/SidebarSection.h"
#include "ui/base/UiContext.h"
#include "model/media/MediaType.h"
#include "model/photos/PhotoAlbum.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <optional>
#include <string>
#include <variant>
#include <vector>

class QFrame;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;

namespace shrinkwell {

class HeldSpaceLine;
class SidebarGroups;
class Spinner;

// A selectable row: a section, a media-type filter or an album (by identifier).
struct AlbumID {
    std::string id;
    bool operator==(const AlbumID&) const = default;
};
using SidebarItem = std::variant<SidebarSection, MediaType, AlbumID>;

class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* mediaTypesExpandedKey = "sidebar.mediaTypesExpanded";
    static constexpr const char* albumsExpandedKey = "sidebar.albumsExpanded";

    explicit Sidebar(const UiContext& context, QWidget* parent = nullptr);
    ~Sidebar() override;

    // The window's section; the highlighted row follows it and the filters.
    void setSection(SidebarSection section);
    SidebarSection section() const { return section_; }

    // The row the window's section, album and filters point at.
    SidebarItem highlighted() const;
    // What the user's pick of a row does: filters, album and section are written back.
    void pick(const SidebarItem& item);
    // Files dropped on the Local Files row; true when the list took any.
    bool dropFiles(const std::vector<std::string>& paths);

    QTreeWidget* list() const { return list_; }
    // The row of an item; none while its group is absent.
    QTreeWidgetItem* row(const SidebarItem& item) const;
    // The footer's text ("1.2 GB saved"); empty while it is absent.
    QString footerText() const;
    // The line under the footer while saved space is still held on disk; empty when hidden.
    QString heldText() const;
    bool isQueueSpinnerShown() const;

signals:
    // The user picked a row that shows another section.
    void sectionPicked(shrinkwell::SidebarSection section);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void refreshCounts();
    void refreshJobCounts();
    void refreshQueueState();
    void refreshHighlight();
    void setSectionFromPick(SidebarSection section);
    QTreeWidgetItem* addGroup(const QString& title, const char* expandedKey);
    QTreeWidgetItem* addRow(QTreeWidgetItem* parent, const QString& title, const QString& symbol,
                            const SidebarItem& item);
    void addAlbums(QTreeWidgetItem* parent, const std::vector<PhotoAlbum>& albums);
    void setBadge(const SidebarItem& item, std::optional<long long> count);
    // The badges' column as wide as its widest badge, and the sidebar wide enough beside it.
    void fitBadgeColumn();
    void fitWidth();
    bool hasLibrary() const;
    SidebarGroups groups() const;

    UiContext context_;
    SidebarSection section_ = SidebarSection::overview;
    QTreeWidget* list_ = nullptr;
    QToolButton* footer_ = nullptr;
    QFrame* divider_ = nullptr;
    HeldSpaceLine* held_ = nullptr; // where saved space is still held, under the footer
    Spinner* queueSpinner_ = nullptr;
    std::vector<std::pair<SidebarItem, QTreeWidgetItem*>> rows_;
    bool applying_ = false; // the list's selection is being set from the models
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
