#pragma once
// The inspector column for the media browser's selection: "Loading…", the empty state, the photo
// inspector, or the video inspector (its sections scroll above a fixed footer). A new selection or
// density builds the column anew; a change of the model remakes in place only the parts that read
// it, and never a part the user is working in (an open popup, a field being typed in, a button held
// down), which waits until the user is done. It sets the density its sections follow from the
// column's size.
#include "appmodel/AddToQueueAction.h"
#include "appmodel/inspector/InspectorDensity.h"
#include "runtime/Signal.h"
#include "ui/inspector/InspectorEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QBoxLayout;
class QTimer;

namespace shrinkwell {

class MediaInspector : public QWidget {
    Q_OBJECT

public:
    explicit MediaInspector(InspectorEnvironment env, QWidget* parent = nullptr);
    ~MediaInspector() override;

    // What a part of the column reads: a change of one remakes only the parts that read it.
    enum Reads : unsigned {
        readsItems = 1u << 0, // the selected items' own facts
        readsSettings = 1u << 1,
        readsEstimates = 1u << 2,
        readsPhotoEstimates = 1u << 3,
        readsJobs = 1u << 4, // the queue's jobs, not their progress
        readsQualities = 1u << 5,
        readsProcessed = 1u << 6,
        readsToolchain = 1u << 7,
        readsProber = 1u << 8,
        readsViewer = 1u << 9,
    };

    // Whether the items are still being read; the inspector then waits before it shows them.
    enum class Loading : bool { no, yes };
    void show(std::vector<MediaItem> items, Loading loading, SelectionList list);
    const std::vector<MediaItem>& items() const { return items_; }
    InspectorDensity density() const { return density_; }
    // The content now shown.
    QWidget* content() const { return content_; }
    // Builds the column anew at once instead of after the current event.
    void rebuildNow();
    // Remakes at once what waits to be remade, except the parts in use.
    void updateNow();
    // Whether the user is working inside `part`: a popup of it is open, a text or number field of it
    // has the keyboard focus, or a mouse button went down on it and is still held.
    bool isInUse(const QWidget* part) const;

    static QWidget* emptyState(AppModel& model, bool showsPhotos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Part {
        QBoxLayout* layout;
        QWidget* widget;
        unsigned reads;
        std::function<QWidget*()> make;
        bool stale = false;
    };

    void changed(unsigned reads);
    void scheduleUpdate();
    void followViewer();
    void replace(Part& part);
    QWidget* addPart(QBoxLayout* layout, unsigned reads, std::function<QWidget*()> make);
    QWidget* videoInspector();
    // Whether a copy can be made of any selected item: one that cannot be read, a copy and an
    // original compressed earlier get none, so no quality, settings or folder is offered for them.
    bool offersCopies() const;
    QWidget* qualityBlock();
    QWidget* footer();

    InspectorEnvironment env_;
    std::vector<MediaItem> items_;
    bool isLoading_ = false;
    bool showsPhotos_ = false;
    bool offersCopies_ = true; // as the column was built
    InspectorDensity density_;
    QWidget* content_ = nullptr;
    std::vector<Part> parts_;
    bool rebuildPending_ = false;
    bool updatePending_ = false;
    QTimer* retry_ = nullptr; // looks again while a part in use waits
    QPointer<QWidget> held_;  // where a mouse button is held down
    std::vector<Connection> connections_;
    std::vector<Connection> viewerWatches_;
};

} // namespace shrinkwell
