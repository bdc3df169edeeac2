/*
 * Builds a panel with a reason and three ways on: another folder, a new library, or the local
 * files section. The two library buttons share one LibraryFolderChooser, which runs the dialogs
 * and calls the model. The reason is read from the model again whenever its authorization changes.
 */
#include "ui/main/NoPhotosAccessView.h"

#include "ui/base/AppSignals.h"
#include "appmodel/AppModel.h"
#include "ui/main/ContentUnavailableView.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace shrinkwell {

NoPhotosAccessView::NoPhotosAccessView(const UiContext& context, QWidget* parent)
    : QWidget(parent), context_(context), chooser_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The description starts empty; refresh() at the end of the constructor fills it.
    panel_ = new ContentUnavailableView(QStringLiteral("hand.raised"), tr("No Access to the Library"), QString(), this);
    layout->addWidget(panel_);
    choose_ = makeProminentButton(tr("Choose Library Folder…"), panel_);
    panel_->addAction(choose_);
    // A folder that holds no library may be the place for a new one: that way stays open too.
    create_ = new QPushButton(tr("Create New Library…"), panel_);
    create_->setAutoDefault(false);
    create_->setToolTip(tr("Make a new, empty library in a folder you choose"));
    panel_->addAction(create_);
    localFiles_ = makeLinkButton(tr("Use Local Files Instead"), panel_);
    panel_->addAction(localFiles_);

    // Passing this view as the parent puts the chooser's dialogs over its window.
    connect(choose_, &QPushButton::clicked, this, [this] { chooser_.open(this); });
    connect(create_, &QPushButton::clicked, this, [this] { chooser_.create(this); });
    connect(localFiles_, &QPushButton::clicked, this, [this] {
        // Without a bus the link does nothing.
        if (context_.bus) context_.bus->showSection(SidebarSection::localFiles);
    });
    if (context_.model) connections_.push_back(context_.model->authorizationChanged.connect([this] { refresh(); }));
    refresh();
}

QString NoPhotosAccessView::description() const { return panel_->description(); }

void NoPhotosAccessView::refresh() {
    // Null when there is no model or it names no problem; the general sentence is then shown. The
    // pointer refers to the model's own text and is not kept beyond this call.
    const auto* problem = context_.model && context_.model->libraryProblem() ? &*context_.model->libraryProblem() : nullptr;
    // The library's own sentence already says what to do.
    panel_->setDescription(problem ? QString::fromStdString(*problem)
                                   : tr("Pressbloom cannot read the library folder. Choose the folder that holds your "
                                        "library, or check that its drive is connected."));
}

} // namespace shrinkwell
