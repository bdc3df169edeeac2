#pragma once
// Every way to a library (the welcome and no-access screens, File > Open Library… and New Library…,
// the library's "Change…" in the settings): the user picks a folder, then the model opens the library
// there, or makes one. Opening never makes a library, so a folder on a drive that is not mounted is
// never mistaken for a place to start an empty one. A new library is offered photos to import at
// once; a folder of photos chosen as the library is offered a new library elsewhere, into which they
// are imported, and is itself left as it is. While a library is open, a choice that fails leaves it
// open and says why, and no choice is asked for while the queue runs.
#include "ui/base/UiContext.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace shrinkwell {

class LibraryFolderChooser {
public:
    // Which folder a dialog asks for: one that holds a library, or a new or empty one to make it in.
    enum class Pick : bool { existing, newFolder };
    // Asks the user for a folder in a dialog titled `title`, starting in `start`; none when cancelled.
    // Replaced in tests.
    using Ask =
        std::function<std::optional<QString>(const QString& title, const QString& start, Pick pick, QWidget* parent)>;
    // Offers the next step; true when the user takes it. Replaced in tests.
    using Offer = std::function<bool(const QString& title, const QString& message, const QString& accept, QWidget* parent)>;
    // Tells why nothing changed. Replaced in tests.
    using Tell = std::function<void(const QString& title, const QString& message, QWidget* parent)>;

    explicit LibraryFolderChooser(const UiContext& context);

    void setAsk(Ask ask) { ask_ = std::move(ask); }
    void setOffer(Offer offer) { offer_ = std::move(offer); }
    void setTell(Tell tell) { tell_ = std::move(tell); }
    // Opens the library in the folder the user picks.
    void open(QWidget* parent);
    // Makes a library in the folder the user picks (missing or empty), or opens the one there.
    void create(QWidget* parent);

private:
    // `StartIn::lastRequested`: start in the folder last asked for when that failed and the folder is
    // there (after a folder that held no library, a new one is most likely made in it).
    enum class StartIn : bool { besideLibrary, lastRequested };
    std::optional<QString> ask(const QString& title, Pick pick, QWidget* parent,
                               StartIn startIn = StartIn::besideLibrary) const;
    void offerLibraryFor(const QString& photos, QWidget* parent);
    void createThen(const QString& folder, QWidget* parent, std::function<void(QWidget* window)> next);
    // What the model's answer does next: `next` on success; a failure while a library was open is told.
    std::function<void(bool opened)> answer(QWidget* parent, std::function<void(QWidget* window)> next) const;

    UiContext context_;
    Ask ask_;
    Offer offer_;
    Tell tell_;
};

} // namespace shrinkwell
