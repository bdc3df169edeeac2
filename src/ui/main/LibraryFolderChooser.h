#pragma once
// The welcome and no-access screens' way to a library: the user picks a folder, then the model opens
// the library there, or makes one. Opening never makes a library, so a folder on a drive that is not
// mounted is never mistaken for a place to start an empty one.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace shrinkwell {

class AppModel;

class LibraryFolderChooser {
public:
    // Asks the user for a folder starting in `start`; none when cancelled. Replaced in tests.
    using Ask = std::function<std::optional<QString>(const QString& start, QWidget* parent)>;

    explicit LibraryFolderChooser(AppModel* model);

    void setAsk(Ask ask) { ask_ = std::move(ask); }
    // Opens the library in the folder the user picks.
    void open(QWidget* parent);
    // Makes a library in the folder the user picks (missing or empty), or opens the one there.
    void create(QWidget* parent);

private:
    std::optional<QString> ask(QWidget* parent) const;

    AppModel* model_;
    Ask ask_;
};

} // namespace shrinkwell
