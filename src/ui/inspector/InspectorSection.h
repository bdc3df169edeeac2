#pragma once
// A collapsible section of the inspector column: a header with a chevron, the title and, while
// collapsed, a summary; its content below while expanded. The expanded state is a stored view
// setting, shared by every inspector that shows a section with the same key.
#include "appmodel/inspector/InspectorDensity.h"
#include "appmodel/settings/ViewPreferences.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QVBoxLayout;

namespace shrinkwell {

class InspectorSectionHeader : public QAbstractButton {
    Q_OBJECT

public:
    InspectorSectionHeader(QString title, std::optional<QString> summary, InspectorDensity density, QWidget* parent = nullptr);
    void setExpanded(bool expanded);
    // Shown beside the title while the section is collapsed.
    const std::optional<QString>& summary() const { return summary_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    std::optional<QString> summary_;
    InspectorDensity density_;
    bool expanded_ = false;
};

class InspectorSection : public QWidget {
    Q_OBJECT

public:
    // The content is made when the section first opens, so a collapsed section reads nothing.
    using Content = std::function<QWidget*(const InspectorDensity&)>;
    // How the section shows until the user opens or closes it, which is remembered under its key.
    enum class Start : bool { collapsed, expanded };

    InspectorSection(QString title, std::optional<QString> summary, std::string key, Start start,
                     ViewPreferences preferences, InspectorDensity density, Content content, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    InspectorSectionHeader* header() const { return header_; }
    QWidget* content() const { return body_; }

private:
    void showContent();

    std::string key_;
    ViewPreferences preferences_;
    InspectorDensity density_;
    Content make_;
    bool expanded_;
    InspectorSectionHeader* header_;
    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
};

// The line between sections, lined up with the section content.
class InspectorDivider : public QWidget {
    Q_OBJECT

public:
    explicit InspectorDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 9}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace shrinkwell
