/*
 * Builds the welcome page as one centred column and keeps two of its texts up to date: the problem
 * line follows the model's library problem, the promise about originals follows the settings. Both
 * are filled once in the constructor and again when the matching signal arrives. The promises sit
 * in a widget with its own layout arithmetic, which has to be remeasured after a text change. The
 * buttons do no work here; they pass the click to the folder chooser or to the signal bus.
 */
#include "ui/main/WelcomeView.h"

#include "model/settings/OriginalsHandling.h"

#include "ui/base/AppSignals.h"
#include "appmodel/AppModel.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Typography.h"
#include "ui/main/ContentUnavailableView.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace shrinkwell {

namespace {

constexpr int iconSide = 84;

// The three promises as one block, centred, at their full width while there is room; narrower, they
// wrap. Laid out by hand: a centred box is never asked for its height at the width it gets.
class PromiseLines : public QWidget {
public:
    using QWidget::QWidget;

    // The line becomes a child of this widget, which then deletes it. Each add measures all the
    // lines again, so the block is right after every step.
    void add(SymbolLabel* line) {
        line->setParent(this);
        lines_.push_back(line);
        remeasure();
    }
    // After a line's text changed: the block's width is that of its widest line unwrapped.
    void remeasure() {
        widest_ = 0;
        for (auto* line : lines_) {
            // A wrapping label's size hint is already folded to some narrower width. Wrapping goes
            // off to read the length on one line and on again for display.
            line->setWordWrap(false);
            widest_ = std::max(widest_, line->sizeHint().width());
            line->setWordWrap(true);
        }
        // The parent layout has to hear that the hints changed. The lines are also placed at once,
        // because a block that keeps its size gets no resizeEvent().
        updateGeometry();
        layOut();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int column = columnWidth(width);
        int height = 2 * margin;
        for (auto* line : lines_) height += line->heightForWidth(column);
        // The count is turned into an int before 1 is taken off, since an unsigned 0 - 1 would
        // wrap round. With no lines the gap part is 0.
        return height + spacing * std::max(0, int(lines_.size()) - 1);
    }
    QSize sizeHint() const override { return {widest_, heightForWidth(widest_)}; }
    QSize minimumSizeHint() const override { return {minimumWidth, heightForWidth(minimumWidth)}; }

protected:
    void resizeEvent(QResizeEvent*) override { layOut(); }

private:
    // Has to use the same column, margin and spacing as heightForWidth(), or the lines would not
    // fit the height the parent granted. With a widest line of 400 in a width of 500, the column
    // is 400 and starts at x = 50.
    void layOut() {
        const int column = columnWidth(width());
        int y = margin;
        for (auto* line : lines_) {
            const int height = line->heightForWidth(column);
            line->setGeometry((width() - column) / 2, y, column, height);
            y += height + spacing;
        }
    }

    static constexpr int margin = 6;
    static constexpr int spacing = 10;
    static constexpr int minimumWidth = 160;
    // With a widest line of 400, a width of 600 gives 400, 300 gives 300, and 100 gives 160. The
    // lower bound is the width minimumSizeHint() asks for.
    int columnWidth(int width) const { return std::max(minimumWidth, std::min(widest_, width)); }

    std::vector<SymbolLabel*> lines_;
    int widest_ = 0;
};

QLabel* centredLabel(const QString& text, TextStyle style, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Typography::font(style, weight));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

WelcomeView::WelcomeView(const UiContext& context, QWidget* parent)
    : QWidget(parent), context_(context), chooser_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);
    // This stretch and the equal one at the end keep the content in the vertical middle.
    layout->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(iconSide, iconSide));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(QString()); // decoration only
    layout->addWidget(icon);

    layout->addWidget(centredLabel(tr("Welcome to Pressbloom"), TextStyle::title, QFont::Bold, this));
    auto* pitch = new WrappingLabel(tr("Find the photos and videos that take the most space and replace them with "
                                       "smaller copies that look the same."),
                                    460, this);
    pitch->setFont(Typography::font(TextStyle::title3));
    // A palette role instead of a fixed colour, so the muted text follows a change of theme.
    pitch->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(pitch, 0, Qt::AlignHCenter);

    auto* promises = new PromiseLines(this);
    const std::pair<const char*, QString> lines[] = {
        {"lock", tr("Your library is only read until you add something to the queue.")},
        {"photo.on.rectangle.angled", tr("Copies go back into the library with the same date, place and albums.")},
    };
    for (const auto& [symbol, text] : lines) {
        auto* line = new SymbolLabel(this);
        line->set(QString::fromLatin1(symbol), SystemColor::blue, text, LabelTier::primary);
        promises->add(line);
    }
    originals_ = new SymbolLabel(this);
    // Added while its text is still empty; refreshOriginals() below sets the text and measures the
    // block again.
    promises->add(originals_);
    // Has to be set before refreshOriginals(), which calls into the block through this pointer.
    promises_ = promises;
    refreshOriginals();
    layout->addWidget(promises);

    problem_ = new WrappingLabel(QString(), 460, this);
    problem_->setFont(Typography::font(TextStyle::callout));
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(problem_, 0, Qt::AlignHCenter);

    open_ = makeProminentButton(tr("Choose Library Folder…"), this);
    open_->setToolTip(tr("Open the library in a folder; nothing is created"));
    layout->addWidget(open_, 0, Qt::AlignHCenter);
    create_ = new QPushButton(tr("Create New Library…"), this);
    create_->setAutoDefault(false);
    create_->setToolTip(tr("Make a new, empty library in a folder you choose"));
    layout->addWidget(create_, 0, Qt::AlignHCenter);
    localFiles_ = makeLinkButton(tr("Use Local Files Instead"), this);
    layout->addWidget(localFiles_, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(open_, &QPushButton::clicked, this, [this] { chooser_.open(this); });
    connect(create_, &QPushButton::clicked, this, [this] { chooser_.create(this); });
    connect(localFiles_, &QPushButton::clicked, this, [this] {
        if (context_.bus) context_.bus->showSection(SidebarSection::localFiles);
    });
    if (context_.model)
        connections_.push_back(context_.model->authorizationChanged.connect([this] { refreshProblem(); }));
    if (context_.settings)
        connections_.push_back(context_.settings->changed.connect([this](std::string_view name) {
            // The signal carries the name of the changed setting; other names leave the sentence
            // alone and cost no new layout.
            if (name == "deleteOriginalsWhenDone" || name == "importIntoPhotos") refreshOriginals();
        }));
    refreshProblem();
}

QString WelcomeView::originalsLine() const { return originals_->text(); }

// With the automatic move on, originals do not wait for the user: the promise says when they go.
void WelcomeView::refreshOriginals() {
    // Without settings, a default-constructed OriginalsHandling supplies the sentence.
    const auto text = context_.settings ? OriginalsHandling::of(*context_.settings).welcomeText()
                                        : OriginalsHandling{}.welcomeText();
    originals_->set(QStringLiteral("arrow.uturn.backward.circle"), SystemColor::blue, QString::fromStdString(text),
                    LabelTier::primary);
    // The member is a plain QWidget because PromiseLines is local to this source file. The cast
    // holds as long as the constructor stores nothing but a PromiseLines there.
    static_cast<PromiseLines*>(promises_)->remeasure();
}

// isHidden() tells whether the label itself was hidden. isVisible() would also be false while the
// whole page is off screen, and the problem would then be reported as empty.
QString WelcomeView::problem() const { return problem_->isHidden() ? QString() : problem_->text(); }

void WelcomeView::refreshProblem() {
    // Opening a folder that holds no library leaves the status undecided: the reason is the only answer.
    const auto* problem = context_.model && context_.model->libraryProblem() ? &*context_.model->libraryProblem() : nullptr;
    problem_->setText(problem ? QString::fromStdString(*problem) : QString());
    // Hidden, not just emptied: a layout gives a hidden widget neither height nor spacing.
    problem_->setHidden(!problem);
}

} // namespace shrinkwell
