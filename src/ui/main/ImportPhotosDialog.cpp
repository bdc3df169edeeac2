/*
 * Runs one import per dialog and draws its whole state from the PhotoImport it owns. start() hands
 * over the paths; each change the import signals then runs refresh(), which rewrites the widgets,
 * and scanWhatWasImported(), which starts a library scan at most once. While the import runs, the
 * button and reject() ask it to cancel and leave the dialog open; otherwise they close it. The
 * same widgets serve both phases, and refresh() shows or hides them.
 */
#include "ui/main/ImportPhotosDialog.h"

#include "appmodel/AppModel.h"
#include "appmodel/ScanController.h"

#include "ui/kit/FileActions.h"
#include "ui/kit/Figures.h"
#include "ui/kit/Typography.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace shrinkwell {

namespace {

// Resolution of the bar: a fraction of 0.3337 becomes 333.7 and is rounded to step 334.
constexpr int barSteps = 1000;
constexpr int contentWidth = 420;

// One chooser for the whole process, empty until setChooser() fills it. A replacement stays in
// force for later dialogs until it is set again; setting an empty one brings the real chooser
// back.
ImportPhotosDialog::Chooser& replacedChooser() {
    static ImportPhotosDialog::Chooser chooser;
    return chooser;
}

QLabel* secondaryLine(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

void ImportPhotosDialog::setChooser(Chooser chooser) { replacedChooser() = std::move(chooser); }

ImportPhotosDialog* ImportPhotosDialog::chooseAndImport(const UiContext& context, QWidget* parent) {
    QWidget* window = parent ? parent->window() : nullptr;
    const QStringList chosen = replacedChooser() ? replacedChooser()(window) : FileActions::choosePhotos(window);
    // Nothing chosen means no dialog is made at all, so callers must expect null.
    if (chosen.isEmpty()) return nullptr;
    std::vector<std::filesystem::path> paths;
    for (const QString& path : chosen) paths.emplace_back(path.toStdString());
    return importNow(context, std::move(paths), window);
}

ImportPhotosDialog* ImportPhotosDialog::importNow(const UiContext& context, std::vector<std::filesystem::path> paths,
                                                  QWidget* parent) {
    // The dialog frees itself on close, so the returned pointer must not be used after that. The
    // constructor has already connected to the import, so changes signalled from start() onwards
    // reach refresh().
    auto* dialog = new ImportPhotosDialog(context, parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->start(std::move(paths));
    dialog->show();
    return dialog;
}

// `context.mainQueue` is dereferenced here and must not be null. The model may be null: the import
// still runs, but no scan follows it.
ImportPhotosDialog::ImportPhotosDialog(const UiContext& context, QWidget* parent)
    : QDialog(parent), import_(*context.mainQueue), model_(context.model) {
    setWindowTitle(tr("Import Photos"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);

    heading_ = new QLabel(this);
    heading_->setFont(Typography::font(TextStyle::title2, QFont::DemiBold));
    layout->addWidget(heading_);

    bar_ = new QProgressBar(this);
    bar_->setRange(0, barSteps);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(contentWidth);
    layout->addWidget(bar_);

    line_ = secondaryLine(this);
    line_->setFont(Figures::font(font())); // counts change in place and must not jiggle
    layout->addWidget(line_);
    file_ = secondaryLine(this);
    file_->setFixedWidth(contentWidth);
    layout->addWidget(file_);

    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    summary_->setFixedWidth(contentWidth);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary_);
    skipped_ = new QPlainTextEdit(this);
    skipped_->setReadOnly(true);
    skipped_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    skipped_->setFixedSize(contentWidth, 120);
    layout->addWidget(skipped_);

    auto* buttons = new QDialogButtonBox(this);
    button_ = buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // One button does both jobs, and the import's state at the moment of the click decides which.
    // Cancelling does not close the dialog, so it is still there to show the summary when the
    // import finishes.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (import_.isRunning()) import_.cancel();
        else accept();
    });

    // connections_ is the last member declared, so it is destroyed before the import and the other
    // members its handler uses.
    connections_.push_back(import_.changed.connect([this] {
        refresh();
        scanWhatWasImported();
    }));
    // Fills in the texts and hides the summary before the first change arrives.
    refresh();
}

ImportPhotosDialog::~ImportPhotosDialog() = default;

void ImportPhotosDialog::start(std::vector<std::filesystem::path> paths) { import_.start(std::move(paths)); }

void ImportPhotosDialog::reject() {
    // QDialog's close event goes through reject() and is ignored if the dialog is still visible
    // afterwards, which is what keeps the window open here.
    if (import_.isRunning()) return import_.cancel();
    QDialog::reject();
}

// What was imported shows in the lists at once: the import leads into a scan of the library, in
// view when the library was never scanned, else in the background as a rescan would.
void ImportPhotosDialog::scanWhatWasImported() {
    // A change can be signalled again after the finish, and scanStarted_ keeps that from starting
    // a second scan. An import that took in nothing, say three files all skipped, starts none.
    if (scanStarted_ || !model_ || import_.phase() != PhotoImport::Phase::finished || import_.summary().imported == 0)
        return;
    // Returns before scanStarted_ is set, so a later change may still start the scan once the
    // error is gone.
    if (model_->toolchainError()) return;
    scanStarted_ = true;
    model_->scan().startAudit(model_->scan().hasLibrary() ? ScanMode::background : ScanMode::shown);
}

// Rebuilds every widget from the import's current state and keeps nothing of its own, so it can be
// called at any time and as often as needed.
void ImportPhotosDialog::refresh() {
    const bool finished = import_.phase() == PhotoImport::Phase::finished;
    heading_->setText(finished ? QString::fromStdString(import_.summaryTitle()) : tr("Importing Photos…"));
    bar_->setValue(int(std::lround(import_.progressFraction() * barSteps)));
    line_->setText(QString::fromStdString(import_.progressText()));
    const QString name = QFileInfo(QString::fromStdString(import_.progress().current.string())).fileName();
    // The name is cut in the middle to fit the fixed width, which keeps its beginning and its
    // extension in sight; the tooltip has the full path. currentFile() returns this shortened
    // text.
    file_->setText(file_->fontMetrics().elidedText(name, Qt::ElideMiddle, contentWidth));
    file_->setToolTip(QString::fromStdString(import_.progress().current.string()));
    for (QWidget* running : {static_cast<QWidget*>(bar_), static_cast<QWidget*>(line_), static_cast<QWidget*>(file_)})
        running->setVisible(!finished);
    summary_->setText(QString::fromStdString(import_.summaryText()));
    summary_->setVisible(finished);
    QStringList skipped;
    for (const auto& line : import_.summary().skipped) skipped << QString::fromStdString(line);
    skipped_->setPlainText(skipped.join('\n'));
    skipped_->setVisible(finished && !skipped.isEmpty());
    button_->setText(finished ? tr("Done") : tr("Cancel"));
    // After a cancel request the button stays disabled while the import winds down, then comes
    // back as Done: running and requested gives false, finished gives true either way.
    button_->setEnabled(finished || !import_.cancelRequested());
    button_->setDefault(finished);
    // The two phases show different widgets, so the height has to be worked out again.
    adjustSize();
}

QString ImportPhotosDialog::heading() const { return heading_->text(); }
QString ImportPhotosDialog::progressLine() const { return line_->text(); }
QString ImportPhotosDialog::currentFile() const { return file_->text(); }
// isHidden() tells whether the widget itself was hidden, so the answer is right even before the
// dialog is on screen, when isVisible() would be false for all its children.
QString ImportPhotosDialog::summary() const { return summary_->isHidden() ? QString() : summary_->text(); }
QString ImportPhotosDialog::skipped() const { return skipped_->isHidden() ? QString() : skipped_->toPlainText(); }

} // namespace shrinkwell
