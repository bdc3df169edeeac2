#pragma once
// The inspector column for the media browser's selection: "Loading…", the empty state, the photo
// inspector, or the video inspector (its sections scroll above a fixed footer). It rebuilds its
// content whenever the selection or what it shows of the model changes, and sets the density its
// sections follow from the column's size.
#include "appmodel/inspector/InspectorDensity.h"
#include "runtime/Signal.h"
#include "ui/inspector/InspectorEnvironment.h"

#include <QWidget>

#include <vector>

class QButtonGroup;
class QScrollArea;

namespace shrinkwell {

class MediaInspector : public QWidget {
    Q_OBJECT

public:
    explicit MediaInspector(InspectorEnvironment env, QWidget* parent = nullptr);
    ~MediaInspector() override;

    void show(std::vector<MediaItem> items, bool isLoading, bool showsPhotos);
    const std::vector<MediaItem>& items() const { return items_; }
    InspectorDensity density() const { return density_; }
    // The content now shown (rebuilt on changes).
    QWidget* content() const { return content_; }
    // Rebuilds at once instead of after the current event.
    void rebuildNow();

    static QWidget* emptyState(AppModel& model, bool showsPhotos);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    QWidget* videoInspector();
    QWidget* qualityBlock();
    QWidget* footer();

    InspectorEnvironment env_;
    std::vector<MediaItem> items_;
    bool isLoading_ = false;
    bool showsPhotos_ = false;
    InspectorDensity density_;
    QWidget* content_ = nullptr;
    bool rebuildPending_ = false;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
