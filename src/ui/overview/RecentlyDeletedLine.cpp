#include "ui/overview/RecentlyDeletedLine.h"

#include "appmodel/AppModel.h"
#include "appmodel/library/RecentlyDeletedSpace.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/main/EmptyRecentlyDeleted.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace shrinkwell {

RecentlyDeletedLine::RecentlyDeletedLine(const UiContext& context, QWidget* parent)
    : OverviewCardFrame(parent), context_(context) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(12);
    text_ = new SymbolLabel(this);
    row->addWidget(text_);
    row->addStretch();
    empty_ = new QPushButton(tr("Empty Recently Deleted…"), this);
    empty_->setAutoDefault(false);
    row->addWidget(empty_);
    connect(empty_, &QPushButton::clicked, this,
            [this] { EmptyRecentlyDeleted::confirmAndEmpty(*this, *context_.mainQueue); });
    setVisible(false);
    if (context_.model)
        for (Signal<>* library : {&context_.model->authorizationChanged, &context_.model->libraryChanged})
            connections_.push_back(library->connect([this] {
                if (space_) space_->refresh();
            }));
}

QString RecentlyDeletedLine::text() const { return shown_; }

RecentlyDeletedSpace& RecentlyDeletedLine::space() {
    if (!space_) {
        space_ = &EmptyRecentlyDeleted::space(*this, *context_.mainQueue);
        connections_.push_back(space_->changed.connect([this] { refresh(); }));
    }
    return *space_;
}

void RecentlyDeletedLine::look() { space().refresh(); }

void RecentlyDeletedLine::refresh() {
    shown_ = QString::fromStdString(space_->lineText());
    text_->set(QStringLiteral("trash"), LabelTier::secondary, shown_, LabelTier::primary);
    empty_->setEnabled(!space_->isEmptying());
    setVisible(space_->holdsSomething());
}

} // namespace shrinkwell
