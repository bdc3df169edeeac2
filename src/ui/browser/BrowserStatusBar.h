#pragma once
// The bar under a browser list: how many items and how much space the list holds, what is
// selected, how many finished items are hidden (with Show), and Add to Queue while the inspector
// column, which carries its own, is closed.
#include "ui/base/SidebarSection.h"
#include "ui/base/UiContext.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <vector>

class QLabel;

namespace shrinkwell {

class AddToQueueButton;
class MediaListModel;
class WindowState;

class BrowserStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int heightWithInspector = 28;
    static constexpr int heightWithButton = 46;

    BrowserStatusBar(const UiContext& context, WindowState& window, SidebarSection section, MediaListModel& list,
                     QWidget* parent = nullptr);
    ~BrowserStatusBar() override;

    // The texts as shown: "12 videos · 1.2 GB", "3 selected · 200 MB", "2 finished hidden".
    QString listText() const;
    QString selectionText() const;
    QString hiddenText() const;
    AddToQueueButton* addToQueue() const { return addToQueue_; }
    QWidget* showHiddenButton() const { return show_; }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Callout text in the secondary label colour, separators in the tertiary one.
    void tint();

    UiContext context_;
    WindowState& window_;
    SidebarSection section_;
    MediaListModel& list_;
    bool isPhotos_;
    QLabel* list_text_;
    QLabel* selectionDot_;
    QLabel* selection_;
    QLabel* hiddenDot_;
    QLabel* hidden_;
    QWidget* show_;
    AddToQueueButton* addToQueue_;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
