#include "ui/main/ContentUnavailableView.h"

#include "ui/kit/Brand.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace shrinkwell {

namespace {

constexpr int placeholderSymbolSide = 48;

// The accent fill is set as colours, not a style sheet, so the platform style still draws the button.
// A disabled button keeps the style's disabled colours, so it reads as off.
void paintWithAccent(QPushButton& button) {
    QPalette palette = button.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, Brand::prominentFill(palette));
        palette.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::HighlightedText));
    }
    button.setPalette(palette);
}

void paintAsLink(QPushButton& button) {
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, Brand::blue(palette));
    button.setPalette(palette);
}

// Takes its colours from the palette again whenever the palette changes (light and dark).
class TintedButton : public QPushButton {
public:
    TintedButton(const QString& text, void (*tint)(QPushButton&), QWidget* parent)
        : QPushButton(text, parent), tint_(tint) {
        tint_(*this);
    }

protected:
    void changeEvent(QEvent* event) override {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange && !tinting_) {
            tinting_ = true;
            tint_(*this);
            tinting_ = false;
        }
    }

private:
    void (*tint_)(QPushButton&);
    bool tinting_ = false;
};

} // namespace

QPushButton* makeProminentButton(const QString& text, QWidget* parent) {
    auto* button = new TintedButton(text, paintWithAccent, parent);
    button->setFont(Typography::font(TextStyle::body, QFont::DemiBold));
    button->setMinimumHeight(32);
    button->setMinimumWidth(180);
    button->setDefault(true);
    button->setAutoDefault(true);
    // A default button answers Return only inside a dialog; these stand on the main window's pages.
    // The shortcut counts only while the button is shown, so only the page in view answers.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), button);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible()) button->animateClick();
        });
    }
    return button;
}

QPushButton* makeLinkButton(const QString& text, QWidget* parent) {
    auto* button = new TintedButton(text, paintAsLink, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget* makeWaitingPanel(const QString& text, QWidget* parent) {
    auto* panel = new QWidget(parent);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new Spinner(panel));
    row->addWidget(new QLabel(text, panel));
    row->addStretch(1);
    auto* layout = new QVBoxLayout(panel);
    layout->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return panel;
}

WrappingLabel::WrappingLabel(const QString& text, int preferredWidth, QWidget* parent)
    : QLabel(text, parent), preferredWidth_(preferredWidth) {
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(preferredWidth);
}

QSize WrappingLabel::sizeHint() const {
    // A wrapping label asks for a narrow column by default; these read best at their full width.
    int widest = 0;
    for (const QString& line : text().split(QLatin1Char('\n')))
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    const int width = std::min(preferredWidth_, widest + 2 * margin() + 2);
    return {width, heightForWidth(width)};
}

void WrappingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Box layouts do not ask an aligned item for its height at the width it got: claim it here.
    const int needed = heightForWidth(width());
    if (needed > 0 && minimumHeight() != needed) setMinimumHeight(needed);
}

QSize WrappingLabel::minimumSizeHint() const { return {std::min(preferredWidth_, 160), heightForWidth(160)}; }

ContentUnavailableView::ContentUnavailableView(QString symbol, const QString& title, const QString& description,
                                               QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(8);
    layout->addStretch(1);

    symbolLabel_ = new QLabel(this);
    symbolLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbolLabel_);
    layout->addSpacing(4);

    title_ = new QLabel(title, this);
    title_->setFont(Typography::font(TextStyle::title2, QFont::Bold));
    title_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_);

    description_ = new WrappingLabel(description, 460, this);
    description_->setForegroundRole(QPalette::PlaceholderText);
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(description_, 0, Qt::AlignHCenter);
    layout->addSpacing(8);

    actions_ = new QVBoxLayout;
    actions_->setSpacing(6);
    layout->addLayout(actions_);
    layout->addStretch(1);
    refreshSymbol();
}

void ContentUnavailableView::setDescription(const QString& description) { description_->setText(description); }

QString ContentUnavailableView::title() const { return title_->text(); }

QString ContentUnavailableView::description() const { return description_->text(); }

void ContentUnavailableView::addAction(QWidget* button) { actions_->addWidget(button, 0, Qt::AlignHCenter); }

void ContentUnavailableView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refreshSymbol();
}

void ContentUnavailableView::refreshSymbol() {
    symbolLabel_->setPixmap(
        Symbols::icon(symbol_, palette(), LabelTier::secondary).pixmap(placeholderSymbolSide, placeholderSymbolSide, QIcon::Normal));
}

} // namespace shrinkwell
