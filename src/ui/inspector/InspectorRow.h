#pragma once
// A label on the leading side and a value on the trailing side, and the two-column grid of such
// rows the information sections use.
#include "appmodel/inspector/InspectorDensity.h"
#include "ui/kit/Brand.h"

#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shrinkwell {

class InkLabel;

class InspectorRow : public QWidget {
    Q_OBJECT

public:
    // Any value widget, aligned to the trailing edge.
    InspectorRow(const QString& label, QWidget* value, QWidget* parent = nullptr);
    // The text form: digits of equal width, one line shortened in the middle, selectable; the
    // tooltip is `help`, else the whole text.
    InspectorRow(const QString& label, const QString& text, std::optional<QString> help = std::nullopt,
                 Ink ink = LabelTier::primary, QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);

    QWidget* value() const { return value_; }
    // The text of the text form; empty otherwise.
    QString text() const;

private:
    void build(const QString& label);
    QWidget* value_;
};

class InfoGrid : public QWidget {
    Q_OBJECT

public:
    InfoGrid(const std::vector<std::pair<std::string, std::string>>& pairs, InspectorDensity density,
             QWidget* parent = nullptr);
    int columns() const { return columns_; }

private:
    int columns_;
};

// A note line in a colour with an optional symbol; every mention of a settings tab in the text
// ("Settings → General") is a link that opens that tab.
class InspectorNote : public QWidget {
    Q_OBJECT

public:
    InspectorNote(const QString& text, SystemColor color, const QString& symbol, InspectorDensity density = {},
                  QWidget* parent = nullptr);
    QString text() const { return text_; }
    // The rich text of the label: the text escaped, each tab mention as a link "settings:<tab>".
    static QString linkedText(const QString& text, const QColor& link);

private:
    QString text_;
};

} // namespace shrinkwell
