#pragma once
// The Storage tab: where the program writes its work (the output root), what it keeps there, and the
// entry to the originals folder layout.
#include "ui/base/UiContext.h"
#include "appmodel/jobs/HeldSpace.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace shrinkwell {

class OriginalsLayoutSection;
class PathLabel;
class SettingsToggle;

class StorageSettings : public QWidget {
    Q_OBJECT

public:
    // Asks the user for a folder; none when cancelled. Replaceable for tests.
    using ChooseFolder = std::function<std::optional<QString>(const QString& start)>;

    explicit StorageSettings(const UiContext& context, QWidget* parent = nullptr);

    void setChooseFolder(ChooseFolder choose) { choose_ = std::move(choose); }
    // Stores `folder` as the output root when it can be made and written; otherwise says why and
    // keeps the root as it was. Returns whether it was stored.
    bool useFolder(const QString& folder);

    QLabel* pathLabel() const;
    QPushButton* chooseButton() const { return chooseButton_; }
    QPushButton* useDefaultButton() const { return useDefault_; }
    SettingsToggle* originalsToggle() const { return originals_; }
    SettingsToggle* copiesToggle() const { return copies_; }
    QWidget* layoutBlock() const { return layoutBlock_; }
    OriginalsLayoutSection* layoutSection() const { return layoutSection_; }
    // The last refusal shown, for tests; empty when none.
    QString lastProblem() const { return lastProblem_; }

private:
    void refresh();
    // The copies Compressed holds beside the ones the saved totals count.
    HeldSpace keptCopies() const;

    UiContext context_;
    ChooseFolder choose_;
    PathLabel* path_;
    QPushButton* chooseButton_;
    QPushButton* useDefault_;
    SettingsToggle* originals_;
    SettingsToggle* copies_;
    QWidget* layoutBlock_;
    OriginalsLayoutSection* layoutSection_;
    QString lastProblem_;
    Connection observer_;
};

} // namespace shrinkwell
