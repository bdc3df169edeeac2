#pragma once
// Deletes the originals of the selected items whose finished copies are in the library and
// checked. It asks first, sends one request at a time and shows the model's refusal.
#include "appmodel/browser/DeletableOriginals.h"
#include "ui/base/UiContext.h"
#include "model/media/MediaItem.h"
#include "runtime/Signal.h"

#include <QPushButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

class DeleteOriginalButton : public QPushButton {
    Q_OBJECT
public:
    explicit DeleteOriginalButton(const UiContext& context, QWidget* parent = nullptr);
    // For hosts that hold only the model (the inspectors).
    static DeleteOriginalButton* forItems(AppModel& model, std::vector<MediaItem> items);

    void setItems(std::vector<MediaItem> items);
    bool isRequestInFlight() const { return inFlight_; }

    // Shows the refusal; replaced in tests.
    using Alert = std::function<void(const QString& title, const QString& message, QWidget* parent)>;
    void setAlert(Alert alert) { alert_ = std::move(alert); }

    void refresh();

private:
    void press();
    void finished(const std::optional<std::string>& refusal);

    UiContext context_;
    DeletableOriginals originals_;
    bool inFlight_ = false;
    Alert alert_;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
