#pragma once
// "Import Photos…": asks what to import, then shows the import's progress (n of m and the current
// file) with Cancel, and when it ends what was imported and what was skipped and why.
#include "appmodel/library/PhotoImport.h"
#include "runtime/Signal.h"
#include "ui/base/UiContext.h"

#include <QDialog>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace shrinkwell {

class ImportPhotosDialog : public QDialog {
    Q_OBJECT
public:
    // Asks for files and folders, then imports them window-modal over `parent`'s window; null when
    // the user chose nothing. The dialog deletes itself when closed.
    static ImportPhotosDialog* chooseAndImport(const UiContext& context, QWidget* parent);
    static ImportPhotosDialog* importNow(const UiContext& context, std::vector<std::filesystem::path> paths,
                                         QWidget* parent);
    // Replaces the file chooser (tests); empty: the real one.
    using Chooser = std::function<QStringList(QWidget* parent)>;
    static void setChooser(Chooser chooser);

    ImportPhotosDialog(const UiContext& context, QWidget* parent = nullptr);
    ~ImportPhotosDialog() override;

    void start(std::vector<std::filesystem::path> paths);
    PhotoImport& model() { return import_; }
    QString heading() const;
    QString progressLine() const;
    QString currentFile() const;
    QString summary() const;
    QString skipped() const;
    QPushButton* button() const { return button_; }

public Q_SLOTS:
    // Esc and the window's close button cancel a running import instead of hiding it.
    void reject() override;

private:
    void refresh();
    void scanWhatWasImported();

    PhotoImport import_;
    QLabel* heading_;
    QProgressBar* bar_;
    QLabel* line_;
    QLabel* file_;
    QLabel* summary_;
    QPlainTextEdit* skipped_;
    QPushButton* button_;
    AppModel* model_ = nullptr;
    bool scanStarted_ = false;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
