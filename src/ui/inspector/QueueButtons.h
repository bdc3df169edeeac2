#pragma once
// The footer buttons the inspectors share with the browser: Add to Queue for the selection, and
// Delete Original for selected items whose verified copy is in the library.
#include "appmodel/AppModel.h"

#include <QPushButton>

#include <vector>

namespace shrinkwell {

class AddToQueueButton : public QPushButton {
    Q_OBJECT

public:
    AddToQueueButton(AppModel& model, std::vector<MediaItem> items, bool showsPhotos, QWidget* parent = nullptr);
};

class DeleteOriginalButton : public QPushButton {
    Q_OBJECT

public:
    DeleteOriginalButton(AppModel& model, const std::vector<MediaItem>& items, QWidget* parent = nullptr);
    // The ids of the finished jobs of these items that may delete their original.
    static std::set<std::string> deletableJobs(AppModel& model, const std::vector<MediaItem>& items);

private:
    void confirmAndDelete();
    AppModel& model_;
    std::set<std::string> jobs_;
};

} // namespace shrinkwell
