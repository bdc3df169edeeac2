#pragma once
// The photo inspector's queue button while the in-window viewer shows the selected photo: it queues
// the photo at the quality the viewer's session has chosen and says so in the viewer (Ctrl+Return).
// The inspector makes it anew when the queue changes.
#include "runtime/Signal.h"

#include "ui/kit/ProminentButton.h"

#include <vector>

namespace shrinkwell {

class PreviewSession;

class PreviewPhotoQueueButton : public ProminentButton {
    Q_OBJECT
public:
    explicit PreviewPhotoQueueButton(PreviewSession& session, QWidget* parent = nullptr);

private:
    void refresh();

    PreviewSession& session_;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
