#pragma once
// "Save Copy To": where the copies go, the working folder and its chooser, the container and file
// name, and the collision, marker and local-originals settings.
#include "ui/inspector/InspectorEnvironment.h"
#include "ui/inspector/InspectorSection.h"

#include <filesystem>
#include <optional>

namespace shrinkwell {

class OutputSection : public InspectorSection {
    Q_OBJECT

public:
    // Shows the folder chooser starting at a folder; none when the user cancels.
    using ChooseFolder = std::function<std::optional<QString>(const QString& start, QWidget* parent)>;

    OutputSection(const InspectorEnvironment& env, const std::vector<MediaItem>& items, InspectorDensity density,
                  ChooseFolder choose = {}, QWidget* parent = nullptr);

    // Sets the output root to the chosen folder and writes it to the store at once; a cancelled
    // chooser changes nothing. A folder that cannot be made or written to is refused as Settings
    // refuses it: an alert on `parent` (when it is shown) says why, and the sentence is returned.
    static std::optional<QString> chooseWorkingFolder(AppSettings& settings, const ChooseFolder& choose,
                                                      QWidget* parent);
};

} // namespace shrinkwell
