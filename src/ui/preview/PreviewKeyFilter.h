#pragma once
// Feeds a preview's key router from the key presses and releases of its window, before the
// window's shortcuts and focused controls see them. Plain typing into a focused text field is left
// to the field, so Z, L or a digit typed into a search field is never taken for the preview.
#include "appmodel/preview/PreviewKeyRouter.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace shrinkwell {

class PreviewKeyFilter : public QObject {
    Q_OBJECT
public:
    // Watches the application's events for `host`'s window while `host` is visible.
    PreviewKeyFilter(QWidget* host, PreviewKeyRouter router);
    ~PreviewKeyFilter() override;

    void setRouter(PreviewKeyRouter router) { router_.emplace(std::move(router)); }
    // Delete and Backspace, before the router; true when taken. Unset: they go to the router.
    std::function<bool(const QKeyEvent&)> onDelete;

    // The router's view of a Qt key event.
    static PreviewKeyRouter::Key keyOf(const QKeyEvent& event);
    // Whether plain typing belongs to the focused widget.
    static bool typesText(const QWidget* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> host_;
    std::optional<PreviewKeyRouter> router_;
};

} // namespace shrinkwell
