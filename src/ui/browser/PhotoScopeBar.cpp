/*
 * Keeps one checkable button per RAW scope in step with the stored photo filter and the photo
 * list's counts. A click passes the scope to BrowserFilterCommands::showPhotos; when the settings
 * announce photoShow, refresh() sets visibility, the checked button and the texts. New counts and
 * resizes need just label(), which measures the texts with counts before choosing which to show.
 */
#include "ui/browser/PhotoScopeBar.h"

#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "appmodel/AppModel.h"
#include "appmodel/browser/BrowserFilterCommands.h"
#include "appmodel/browser/BrowserFilterText.h"
#include "model/settings/AppSettings.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QToolButton>

namespace shrinkwell {

namespace {

using BrowserFilterText::rawScopes;

// Qt's digit keys have consecutive codes, so 1 gives Key_1; digit must lie between 0 and 9.
QString shortcut(int digit) {
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_0 + digit)).toString(QKeySequence::NativeText);
}

} // namespace

PhotoScopeBar::PhotoScopeBar(const UiContext& context, WindowState& window, SidebarSection section, QWidget* parent)
    : QWidget(parent), context_(context), window_(window), section_(section), group_(new QButtonGroup(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 0);
    row->setSpacing(0);
    for (std::size_t i = 0; i < rawScopes.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The group id is the index into rawScopes, which the click handler below relies on.
        group_->addButton(button, int(i));
        row->addWidget(button);
        segments_[i] = button;
    }
    row->addStretch();
    group_->setExclusive(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Show all RAW photos (%1), only RAW + JPEG pairs (%2), or only RAW files without a JPEG (%3)")
                   .arg(shortcut(1), shortcut(2), shortcut(3)));
    setAccessibleName(QStringLiteral("RAW Photos"));
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        BrowserFilterCommands::showPhotos(*context_.model, rawScopes[std::size_t(id)],
                                          [this] { window_.setSelection(section_, {}); });
    });
    connections_.push_back(context_.settings->changed.connect([this](std::string_view key) {
        if (key == "photoShow") refresh();
    }));
    // New counts alter the texts but not the filter, so visibility and the checked button stay as
    // they are.
    connections_.push_back(context_.model->photoList().photoDerivedChanged.connect([this] { label(); }));
    refresh();
}

void PhotoScopeBar::refresh() {
    const PhotoShowFilter show = context_.settings->photoShow();
    setVisible(BrowserFilterText::isRawScope(show));
    // The checked button of an exclusive group ignores setChecked(false); the call with true moves
    // the mark. If no scope matches, the last one stays checked.
    for (std::size_t i = 0; i < rawScopes.size(); ++i) segments_[i]->setChecked(rawScopes[i] == show);
    label();
}

// A scope without an entry in the groups gets a label without a number, not a zero.
QString PhotoScopeBar::text(std::size_t segment, bool withCount) const {
    const auto& stats = context_.model->photoList().photoDerived().groups;
    const auto found = stats.find(rawScopes[segment]);
    const bool counted = withCount && found != stats.end();
    return QString::fromStdString(BrowserFilterText::rawScopeLabel(
        rawScopes[segment], counted ? std::optional<std::int64_t>(found->second.count) : std::nullopt));
}

// Swaps the current text's width for the wanted one in each size hint, so the result does not
// depend on what is shown now: a hint of 90 with a 60 wide text gives 70 for a 40 wide one.
int PhotoScopeBar::widthOf(bool withCounts) const {
    const QMargins margins = layout()->contentsMargins();
    int total = margins.left() + margins.right();
    for (std::size_t i = 0; i < rawScopes.size(); ++i) {
        const QFontMetrics metrics(segments_[i]->font());
        total += segments_[i]->sizeHint().width() - metrics.horizontalAdvance(segments_[i]->text()) +
                 metrics.horizontalAdvance(text(i, withCounts));
    }
    return total;
}

QSize PhotoScopeBar::minimumSizeHint() const { return {widthOf(false), QWidget::minimumSizeHint().height()}; }
QSize PhotoScopeBar::sizeHint() const { return {widthOf(true), QWidget::sizeHint().height()}; }

// With counts when they fit the width the bar has, else without.
void PhotoScopeBar::label() {
    showsCounts_ = widthOf(true) <= width();
    for (std::size_t i = 0; i < rawScopes.size(); ++i) segments_[i]->setText(text(i, showsCounts_));
    updateGeometry();
}

void PhotoScopeBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    label();
}

} // namespace shrinkwell
