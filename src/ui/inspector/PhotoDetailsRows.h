#pragma once
// The body of the photo's "Details" section: its size (for a Live Photo split into the still and
// the video) and the camera facts read from the original, off the main thread and never downloading.
#include "ui/inspector/InspectorEnvironment.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace shrinkwell {

struct PhotoDetails;

class PhotoDetailsRows : public QWidget {
    Q_OBJECT

public:
    using Load = std::function<std::optional<PhotoDetails>(const MediaItem&)>;
    // `load` runs on a pool thread; none reads the library original through the camera-facts reader.
    PhotoDetailsRows(const MediaItem& item, Load load = {}, QWidget* parent = nullptr);

    bool isLoaded() const { return loaded_; }

Q_SIGNALS:
    void loaded();

private:
    void showCamera(const std::optional<PhotoDetails>& details);
    QVBoxLayout* column_;
    QWidget* camera_ = nullptr;
    bool loaded_ = false;
};

} // namespace shrinkwell
