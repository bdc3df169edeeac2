/*
 * Puts a button on a panel that starts the library audit, and keeps it disabled while the model
 * reports a toolchain error. The constructor subscribes to toolchainChanged and then calls refresh
 * once, so the button is right before a first signal arrives.
 */
#include "ui/main/ScanLibraryPrompt.h"

#include "appmodel/AppModel.h"
#include "ui/main/ContentUnavailableView.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace shrinkwell {

ScanLibraryPrompt::ScanLibraryPrompt(const UiContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new ContentUnavailableView(
        QStringLiteral("photo.on.rectangle.angled"), tr("Scan Your Library"),
        tr("Pressbloom looks for photos and videos worth compressing. Only names, dates and sizes are read: nothing is "
           "downloaded, and your library is not changed."),
        this);
    layout->addWidget(panel);
    scan_ = makeProminentButton(tr("Scan Library"), panel);
    panel->addAction(scan_);
    connect(scan_, &QPushButton::clicked, this, [this] {
        // The error is tested again at the click, so the start does not depend on the button's
        // state being up to date.
        if (context_.model && !context_.model->toolchainError()) context_.model->scan().startAudit(ScanMode::shown);
    });
    if (context_.model) connections_.push_back(context_.model->toolchainChanged.connect([this] { refresh(); }));
    refresh();
}

void ScanLibraryPrompt::refresh() {
    // Without the tools a scan cannot probe anything; the button says why it is off.
    const auto* error = context_.model && context_.model->toolchainError() ? &*context_.model->toolchainError() : nullptr;
    // Without a model there is no error either: the button is enabled, but its click does nothing.
    scan_->setEnabled(!error);
    scan_->setToolTip(error ? QString::fromStdString(*error)
                            : tr("Read the names, dates and sizes of everything in the library"));
}

} // namespace shrinkwell
