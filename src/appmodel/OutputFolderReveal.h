#pragma once
// Which folder "show the output" opens in the file manager.
#include "model/settings/AppSettings.h"

#include <filesystem>

namespace shrinkwell::OutputFolderReveal {

// The Compressed folder when it exists; otherwise the folder that holds the output root, never the
// root itself, which may not exist yet either.
std::filesystem::path folder(const AppSettings& settings);

} // namespace shrinkwell::OutputFolderReveal
