#pragma once
// What the photo inspector shows for several photos: small pictures, the count, the expected
// saving of the compressible ones and how many stay as they are. The totals are worked out off the
// main thread whenever the selection, the photo settings or the photo estimates change.
#include "appmodel/inspector/PhotoSelectionTotals.h"
#include "ui/inspector/InspectorEnvironment.h"

#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace shrinkwell {

class PhotoSelectionSummary : public QWidget {
    Q_OBJECT

public:
    PhotoSelectionSummary(const InspectorEnvironment& env, std::vector<MediaItem> items, QWidget* parent = nullptr);

    const std::optional<PhotoSelectionTotals>& totals() const { return totals_; }
    std::string signature() const;

Q_SIGNALS:
    void totalsChanged();

private:
    void showTotals();
    InspectorEnvironment env_;
    std::vector<MediaItem> items_;
    std::optional<PhotoSelectionTotals> totals_;
    QWidget* figures_ = nullptr;
    QVBoxLayout* layout_;
};

} // namespace shrinkwell
