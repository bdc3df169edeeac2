#pragma once
// Windows opened by value: opening a value that an open window presents brings that window forward
// instead of opening a second one on the same thing.
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace shrinkwell {

// The title and default size of a kind of window.
struct WindowScene {
    QString title;
    QSize defaultSize; // empty: the content decides
};

// Brings a window to the front of the desktop, restoring it when minimised.
void raiseWindow(QWidget& window);
// Before a new window first shows: its size and place lie within the available area of the screen
// the user works on (the active window's, else the primary), never partly below the screen.
void placeWithinScreen(QWidget& window);
// Ctrl+W closes the window, as in every other window of the desktop.
void closeWithKeys(QWidget& window);

template <typename Key>
class KeyedWindows {
public:
    // Builds the window's content for a value; the window belongs to the registry's caller once shown.
    using Factory = std::function<QWidget*(const Key&)>;

    explicit KeyedWindows(WindowScene scene) : scene_(std::move(scene)) {}
    void setFactory(Factory factory) { factory_ = std::move(factory); }

    // The open window that presents `key`, raised; else a new one. Null without a factory.
    QWidget* open(const Key& key) {
        if (QWidget* window = find(key)) {
            raiseWindow(*window);
            return window;
        }
        if (!factory_) return nullptr;
        QWidget* window = factory_(key);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(scene_.title);
        if (!scene_.defaultSize.isEmpty()) window->resize(scene_.defaultSize);
        placeWithinScreen(*window);
        closeWithKeys(*window);
        entries_.push_back({key, window});
        window->show();
        raiseWindow(*window);
        return window;
    }

    // The window now presents another value (a preview stepped to the next item): a later request
    // for that value raises it.
    void rekey(QWidget* window, Key key) {
        prune();
        for (auto& entry : entries_)
            if (entry.window == window) entry.key = std::move(key);
    }

    QWidget* find(const Key& key) {
        prune();
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
        return it == entries_.end() ? nullptr : it->window.data();
    }
    std::optional<Key> keyOf(const QWidget* window) {
        prune();
        for (const auto& entry : entries_)
            if (entry.window == window) return entry.key;
        return std::nullopt;
    }
    int count() {
        prune();
        return static_cast<int>(entries_.size());
    }

private:
    struct Entry {
        Key key;
        QPointer<QWidget> window;
    };
    void prune() {
        std::erase_if(entries_, [](const Entry& e) { return e.window.isNull(); });
    }

    WindowScene scene_;
    Factory factory_;
    std::vector<Entry> entries_;
};

} // namespace shrinkwell
