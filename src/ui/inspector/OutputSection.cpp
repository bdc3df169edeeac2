/*
 * Builds the collapsed section that shows where copies are saved and edits the settings for it.
 * The section's factory reads the settings once to fill its rows, and each control then writes its
 * own setting straight back through a captured reference. Choosing the working folder takes a
 * longer path: a chooser, then a check of the folder, then both the setting and the store. That
 * step is a static function with the chooser passed in, so it can run without the section.
 */
#include "ui/inspector/OutputSection.h"

#include "appmodel/inspector/OutputTexts.h"
#include "appmodel/settings/OutputRootCheck.h"
#include "ui/inspector/InkLabel.h"
#include "ui/inspector/InspectorRow.h"
#include "ui/kit/FileActions.h"
#include "ui/kit/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

// The three switches are passed by position and share one type, so a swapped pair would still
// compile and give the wrong destination text.
OutputTexts::Destinations destinationsOf(const AppSettings& s) {
    return {s.importIntoPhotos(), s.keepCompressedCopies(), s.keepOriginals()};
}

QCheckBox* toggle(const QString& title, bool on, std::function<void(bool)> set) {
    auto* box = new QCheckBox(title);
    box->setChecked(on);
    // Connected only after the box has its starting state; the other way round, building a checked
    // box would already write the setting.
    QObject::connect(box, &QCheckBox::toggled, box, std::move(set));
    return box;
}

} // namespace

// None is returned both for a cancelled chooser and for an accepted folder, so a caller can tell
// only a refusal from the result.
std::optional<QString> OutputSection::chooseWorkingFolder(AppSettings& settings, const ChooseFolder& choose,
                                                         QWidget* parent) {
    auto chosen = choose(qs(settings.outputRoot().string()), parent);
    if (!chosen) return std::nullopt;
    // The check comes before either write, so a refused folder leaves the setting and the store as
    // they were.
    if (auto problem = OutputRootCheck::problem(chosen->toStdString())) {
        QMessageBox box(QMessageBox::Warning, tr("This folder cannot be used"), qs(*problem), QMessageBox::Ok, parent);
        box.setWindowModality(Qt::WindowModal);
        // exec() blocks until the alert is answered; without a visible parent it is skipped and
        // the returned sentence is the only report.
        if (parent && parent->isVisible()) box.exec();
        return qs(*problem);
    }
    settings.setOutputRootPath(chosen->toStdString());
    settings.store().setString("outputRoot", chosen->toStdString());
    return std::nullopt;
}

// The heading's summary and the Destination row come from the same text function, so they agree
// when both are built from the same settings. The factory holds copies of the items and the
// chooser.
OutputSection::OutputSection(const InspectorEnvironment& env, const std::vector<MediaItem>& items,
                             InspectorDensity density, ChooseFolder choose, QWidget* parent)
    : InspectorSection(
          tr("Save Copy To"), qs(OutputTexts::destination(items, destinationsOf(env.settings()))),
          "inspector.section.output", Start::collapsed, env.viewSettings(), density,
          [env, items, choose](const InspectorDensity&) {
              // The handlers below keep this reference, so the settings object must outlive the
              // content widget.
              auto& s = env.settings();
              auto* content = new QWidget;
              auto* column = new QVBoxLayout(content);
              column->setContentsMargins(0, 0, 0, 0);
              column->addWidget(new InspectorRow(tr("Destination"), qs(OutputTexts::destination(items, destinationsOf(s))),
                                                 qs(s.compressedDirectory().string())));
              auto* folder = new QWidget;
              auto* folderRow = new QHBoxLayout(folder);
              folderRow->setContentsMargins(0, 0, 0, 0);
              folderRow->setSpacing(6);
              // Only the folder's name is shown, shortened in the middle when space is tight; the
              // tooltip carries the whole path.
              auto* name = new InkLabel(qs(OutputTexts::folderName(s.outputRootPath())), LabelTier::primary,
                                        Typography::font(TextStyle::body));
              name->setToolTip(qs(s.outputRootPath()));
              name->elideMiddle();
              folderRow->addWidget(name, 1);
              auto* pick = new QPushButton(tr("Choose\u2026"));
              folderRow->addWidget(pick);
              // An empty std::function tests as false, so a section made without a chooser falls
              // back to the standard folder dialog.
              ChooseFolder chooser = choose ? choose : ChooseFolder([](const QString& start, QWidget* parent) {
                  return FileActions::chooseFolder(start, parent);
              });
              // The window is looked up at the click, because the button has no parent yet while
              // this code runs. The result is dropped: a refusal has already been shown as an
              // alert on that window.
              QObject::connect(pick, &QPushButton::clicked, pick,
                               [&s, chooser, pick] { chooseWorkingFolder(s, chooser, pick->window()); });
              column->addWidget(new InspectorRow(tr("Working folder"), folder));
              column->addWidget(new InspectorRow(tr("Container"), tr("QuickTime (.mov)")));
              column->addWidget(new InspectorRow(tr("File name"), QStringLiteral("IMG_0001__Pressbloom.mov")));
              auto* collision = new QComboBox;
              collision->setAccessibleName(tr("If the file exists"));
              collision->setSizeAdjustPolicy(QComboBox::AdjustToContents);
              collision->setMinimumWidth(72);
              // Each entry carries its policy as item data, and count() - 1 is the index of the
              // entry just added. With `skip` stored, the second pass has a count of 2 and selects
              // index 1.
              for (auto [policy, title] : {std::pair{CollisionPolicy::uniqueName, tr("Add a number")},
                                           std::pair{CollisionPolicy::skip, tr("Skip the clip")},
                                           std::pair{CollisionPolicy::overwrite, tr("Replace the existing file")}}) {
                  collision->addItem(title, int(policy));
                  if (policy == s.collisionPolicy()) collision->setCurrentIndex(collision->count() - 1);
              }
              // `activated` fires for the user's choices only, so the selection made in the loop
              // writes nothing back. Reading the policy from the item data keeps the handler
              // independent of the order of the entries.
              QObject::connect(collision, &QComboBox::activated, collision, [&s, collision](int index) {
                  s.setCollisionPolicy(CollisionPolicy(collision->itemData(index).toInt()));
              });
              column->addWidget(new InspectorRow(tr("If file exists"), collision));
              column->addWidget(toggle(tr("Write \u201CPressbloom\u201D into the description"), s.writeSearchMarker(),
                                       [&s](bool on) { s.setWriteSearchMarker(on); }));
              // Writes the same setting as the box in the archive section, but is offered
              // according to the whole selection and its destinations.
              if (OutputTexts::offersCopyLocalOriginals(items, destinationsOf(s)))
                  column->addWidget(toggle(tr("Copy local originals to Originals"), s.copyLocalOriginals(),
                                           [&s](bool on) { s.setCopyLocalOriginals(on); }));
              return content;
          },
          parent) {}

} // namespace shrinkwell
