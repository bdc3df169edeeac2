#pragma once
// The folder where jobs keep their work files (exported originals, edit folders) unless a job names
// its own: private to the user, never the shared system temporary folder, where other users could
// read or plant files.
#include <filesystem>
#include <string>

namespace shrinkwell::WorkFolder {

// cacheFolder() / "Shrinkwell" / "work". Makes nothing.
std::filesystem::path location();

// Makes the folder (and its parents) when missing and returns it, once it is a real folder (not a
// link) owned by this user and closed to everyone else (mode 0700; wider modes are narrowed).
// Throws Error with a sentence that says what is wrong and what to do.
std::filesystem::path ensure();
// The same checks for another folder that must be private.
std::filesystem::path ensurePrivate(const std::filesystem::path& folder);
// Makes a new folder `name`, private from the start (mode 0700), inside `parent`, which may be the
// user's own folder (an output root's Temp): `parent` is made when missing but never changed.
// Throws Error with a sentence when `parent` is a link, is not writable, or `name` exists.
std::filesystem::path makePrivateIn(const std::filesystem::path& parent, const std::string& name);

} // namespace shrinkwell::WorkFolder
