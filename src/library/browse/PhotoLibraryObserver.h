#pragma once
// Calls a callback after every change of the shared library, made in this process or (seen by
// polling) by another one, for as long as the observer lives. The callback runs on the thread that
// made the change or on the library's polling thread: it must hand its work to its own thread.
#include "runtime/Signal.h"

#include <functional>

namespace shrinkwell {

class PhotoLibraryObserver {
public:
    // Registers with the shared library of the moment; without one it never calls.
    explicit PhotoLibraryObserver(std::function<void()> onChange);
    PhotoLibraryObserver(const PhotoLibraryObserver&) = delete;
    PhotoLibraryObserver& operator=(const PhotoLibraryObserver&) = delete;

private:
    Connection registration_;
};

} // namespace shrinkwell
