#pragma once
// The "Originals Folder Layout" block of the Storage settings: the folder preset in force (picking
// one stores it at once), an example path for one sample under the stored layout, the file-name
// preset in force and the way into the editor window. It follows the stored layout as it changes.
#include "ui/base/UiContext.h"
#include "runtime/Signal.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QPushButton;

namespace shrinkwell {

class FolderPresetPicker;
class InfoButton;
class SymbolLabel;
class OriginalsSamples;

class OriginalsLayoutSection : public QWidget {
    Q_OBJECT

public:
    explicit OriginalsLayoutSection(const UiContext& context, QWidget* parent = nullptr);
    ~OriginalsLayoutSection() override;

    static const QString& help();

    FolderPresetPicker* presetPicker() const { return presets_; }
    // The parts the example path shows: "Originals", the folders, the file name; none without samples.
    const QStringList& exampleParts() const { return exampleParts_; }
    QWidget* examplePath() const { return example_; }
    SymbolLabel* nameTitle() const { return nameTitle_; }
    QPushButton* editButton() const { return edit_; }
    OriginalsSamples& samples() const { return *samples_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showExample(const QStringList& parts);

    UiContext context_;
    std::shared_ptr<OriginalsSamples> samples_;
    FolderPresetPicker* presets_;
    QWidget* example_;
    QStringList exampleParts_;
    SymbolLabel* nameTitle_;
    QPushButton* edit_;
    Connection settingsObserver_;
    Connection samplesObserver_;
};

} // namespace shrinkwell
