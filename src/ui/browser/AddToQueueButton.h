#pragma once
// The prominent Add to Queue button for a selection: its title, symbol, help and enabled state come
// from what the model says a press would do, and pressing queues through the model (Ctrl+Return).
#include "appmodel/browser/AddToQueueCommand.h"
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
    AddToQueueButton(const UiContext& context, SelectionList list, QWidget* parent = nullptr);
    // For hosts that hold only the model (the inspectors).
    static AddToQueueButton* forItems(AppModel& model, std::vector<MediaItem> items, SelectionList list);

    void setItems(std::vector<MediaItem> items);
    const AddToQueueAction& action() const { return command_.action(); }

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void paint();

    AddToQueueCommand command_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* keys_;
    bool painting_ = false; // paint() sets the palette, which is a palette change of its own
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
