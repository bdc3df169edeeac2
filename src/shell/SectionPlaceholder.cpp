/*
 * Builds a plain page with the section's title and, for local files, answers a request to add
 * files by asking for videos and passing the chosen paths to the model's local library.
 */
#include "shell/SectionPlaceholder.h"

#include "appmodel/AppModel.h"
#include "ui/base/AppSignals.h"
#include "ui/kit/FileActions.h"
#include "ui/kit/Typography.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

void chooseFiles(QWidget* parent, const UiContext& context) {
    const QStringList chosen = FileActions::chooseVideos(parent);
    // Nothing chosen leaves the library untouched.
    if (chosen.isEmpty()) return;
    std::vector<std::filesystem::path> files;
    for (const QString& file : chosen) files.emplace_back(file.toStdString());
    context.model->localLibrary().add(std::move(files));
}

} // namespace

QWidget* makeSectionPlaceholder(SidebarSection section, const UiContext& context) {
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    auto* name = new QLabel(QString::fromStdString(title(section)), screen);
    name->setAlignment(Qt::AlignCenter);
    name->setFont(Typography::font(TextStyle::title2));
    // Disabling the label only greys its text; it takes no input anyway.
    name->setEnabled(false);
    layout->addWidget(name);

    if (context.bus) {
        // The model is tested here because the file chooser's handler uses it unchecked.
        if (section == SidebarSection::localFiles && context.model)
            receiveSectionRequests(*screen, section, *context.bus, [screen, context](SectionRequest request) {
                if (request == SectionRequest::addFiles) chooseFiles(screen, context);
            });
    }
    return screen;
}

} // namespace shrinkwell
