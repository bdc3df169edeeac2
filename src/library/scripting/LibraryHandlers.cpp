/*
 * Carries out a scripting call by its lower-case handler name, once the shared library is found
 * open and the argument count fits. Reading and writing go straight to the library, while showing
 * an item is passed to a callback the front end installs. A LibraryError raised by a change
 * becomes a reply with an error number, as a missing item does. The callback is the only state
 * kept here, and a mutex guards it.
 */
#include "library/scripting/LibraryHandlers.h"

#include "library/PhotoLibraryService.h"
#include "platform/photos/LibraryError.h"

#include <mutex>

namespace shrinkwell::PhotosScripting {

namespace {

using namespace ScriptErrorNumber;

std::mutex presenterMutex;
std::function<void(const std::string&)> presenter;

ScriptReply error(int number, std::string message) { return {ScriptError{number, std::move(message)}, {}}; }

ScriptReply noSuchItem(const std::string& identifier) {
    return error(noSuchObject, "The item " + identifier + " is not in the photo library.");
}

// An item that vanished during the change reads the same as one never found. Kinds other than
// notFound and locked count as a refused change, -10000.
ScriptReply fromLibraryError(const photos::LibraryError& failure, const std::string& identifier) {
    switch (failure.kind()) {
    case photos::LibraryError::Kind::notFound: return noSuchItem(identifier);
    case photos::LibraryError::Kind::locked: return error(timedOut, failure.what());
    default: return error(eventFailed, failure.what());
    }
}

std::string textOf(const ScriptValue& value) { return value.text.value_or(""); }

ScriptReply readFields(photos::PhotoLibrary& library, const std::string& identifier) {
    auto asset = library.asset(identifier);
    if (!asset) return noSuchItem(identifier);
    return {std::nullopt, ScriptValue::list({ScriptValue::string(asset->title), ScriptValue::string(asset->caption),
                                             ScriptValue::strings(asset->keywords)})};
}

ScriptReply writeFields(photos::PhotoLibrary& library, const std::vector<ScriptValue>& arguments) {
    const std::string identifier = textOf(arguments[0]);
    const std::string title = textOf(arguments[1]);
    const std::string caption = textOf(arguments[2]);
    std::vector<std::string> keywords;
    for (const auto& item : arguments[3].items) keywords.push_back(textOf(item));
    // Flags travel as text, so anything but exactly "true", a missing text included, means false.
    const bool clear = textOf(arguments[4]) == "true";

    // Fetched before the change, both to report a missing item and because its present keywords
    // are the ones to remove.
    auto asset = library.asset(identifier);
    if (!asset) return noSuchItem(identifier);
    try {
        library.performChanges([&](photos::LibraryChanges& changes) {
            auto& update = changes.changeAsset(identifier);
            if (!title.empty()) update.title = title;
            // Only the flag tells "leave it" from "erase it" when the caption is empty. With
            // "Lake" given, the flag is not looked at.
            if (!caption.empty()) update.caption = caption;
            else if (clear) update.caption = std::string();
            if (!keywords.empty()) {
                // The whole list is replaced: what goes is removed before the new list is added in order.
                update.removeKeywords = asset->keywords;
                update.addKeywords = keywords;
            }
        });
    } catch (const photos::LibraryError& failure) {
        return fromLibraryError(failure, identifier);
    }
    return {std::nullopt, ScriptValue::boolean(true)};
}

ScriptReply showItem(photos::PhotoLibrary& library, const std::string& identifier) {
    if (!library.asset(identifier)) return noSuchItem(identifier);
    std::function<void(const std::string&)> show;
    {
        // The callback is copied here and run after the lock is released; run under it, a callback
        // that installed another presenter would deadlock.
        std::lock_guard guard(presenterMutex);
        show = presenter;
    }
    if (!show) return error(notRunning, "No window is open to show the item.");
    show(identifier);
    return {std::nullopt, ScriptValue::boolean(true)};
}

} // namespace

ScriptReply libraryHandlers(const std::string& handler, const std::vector<ScriptValue>& arguments) {
    auto library = PhotoLibraryService::sharedLibrary();
    if (!library) return error(notRunning, "The photo library is not open.");
    // An unknown name also gets 1, but the next check answers it before the count matters.
    const std::size_t expected = handler == "writefields" ? 5 : 1;
    if (handler != "readfields" && handler != "writefields" && handler != "showitem")
        return error(notUnderstood, "The photo library does not understand “" + handler + "”.");
    // writeFields indexes arguments 0 to 4 unchecked, so the count must be settled here.
    if (arguments.size() != expected) return error(wrongArguments, "“" + handler + "” was given the wrong arguments.");
    if (handler == "readfields") return readFields(*library, textOf(arguments[0]));
    if (handler == "writefields") return writeFields(*library, arguments);
    return showItem(*library, textOf(arguments[0]));
}

void setItemPresenter(std::function<void(const std::string& identifier)> show) {
    std::lock_guard guard(presenterMutex);
    presenter = std::move(show);
}

} // namespace shrinkwell::PhotosScripting
