#pragma once
// One open in-window viewer: the picture area that covers the section's screen and what it shows.
// The preview work supplies the real one (stage, loaders, zoom); the window only hosts it.
#include "model/jobs/EncodeJob.h"
#include "model/media/MediaItem.h"
#include "model/media/MediaSource.h"

#include <optional>

class QString;
class QWidget;

namespace shrinkwell {

class PreviewController;

class ViewerController {
public:
    virtual ~ViewerController() = default;

    // The picture area, made once; the window lays it over the detail area while the viewer is open.
    virtual QWidget* stage() = 0;
    // The source shown now.
    virtual MediaSource current() const = 0;
    // Shows another item in the same viewer, leaving result viewing.
    virtual void show(const MediaSource& source, const std::optional<MediaItem>& item) = 0;
    // Shows a finished job's result.
    virtual void showResult(const EncodeJob& job) = 0;
    // Leaves the actual-size zoom or the loupe; false when neither was on.
    virtual bool leaveZoom() { return false; }
    // Stops loading and playback and lets go of pictures; the viewer is closing.
    virtual void close() {}
    // The preview behind the stage, for the inspector column beside it; none for a stand-in.
    virtual PreviewController* preview() { return nullptr; }
    // A new quality list of this preview titled `title`, without its compare button, so the
    // inspector offers the same list as the stage; none for a stand-in.
    virtual QWidget* makeQualityList(const QString& title) {
        (void)title;
        return nullptr;
    }
};

} // namespace shrinkwell
