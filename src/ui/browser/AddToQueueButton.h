#pragma once
// The prominent Add to Queue button for a selection: its title, symbol, help and enabled state come
// from what the model says a press would do, and pressing queues through the model (Ctrl+Return).
#include "appmodel/AddToQueueAction.h"
#include "ui/base/UiContext.h"
#include "model/media/MediaItem.h"
#include "runtime/Signal.h"

#include <QPushButton>

#include <vector>

class QLabel;

namespace shrinkwell {

class AddToQueueButton : public QPushButton {
    Q_OBJECT
public:
    // `showsPhotos` only words an empty selection.
    AddToQueueButton(const UiContext& context, bool showsPhotos, QWidget* parent = nullptr);
    // For hosts that hold only the model (the inspectors).
    static AddToQueueButton* forItems(AppModel& model, std::vector<MediaItem> items, bool showsPhotos);

    void setItems(std::vector<MediaItem> items);
    const AddToQueueAction& action() const { return action_; }
    // Asks the model again (the queue or the processed items changed).
    void refresh();

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void press();
    void paint();

    UiContext context_;
    bool showsPhotos_;
    std::vector<MediaItem> items_;
    AddToQueueAction action_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* keys_;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
