/*
 * Gathers the licence notices once, when the dialog is made, and lists their labels in a picker.
 * Choosing a label leads to showNotice(), which fetches that notice's contents only then. The
 * picker's index is used directly as the index into notices_, so both must keep the same order and
 * length.
 */
#include "ui/settings/OpenSourceLicensesSheet.h"

#include "ui/kit/FileActions.h"
#include "ui/kit/Typography.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shrinkwell {

// notices_ is built from licenses_, as the parameter has already been moved from. Members are
// initialised in the order the class declares them, so licenses_ has to be declared ahead of
// notices_.
OpenSourceLicensesSheet::OpenSourceLicensesSheet(QWidget* parent, std::filesystem::path licenses,
                                                 std::filesystem::path docRoot, std::filesystem::path vmaf)
    : QDialog(parent), licenses_(std::move(licenses)),
      notices_(OpenSourceNotices::all(licenses_, docRoot, vmaf)) {
    setWindowTitle(tr("Open Source Licenses"));
    setWindowModality(Qt::WindowModal);
    resize(640, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* title = new QLabel(tr("Open Source Licenses"));
    title->setFont(Typography::font(TextStyle::title3, QFont::DemiBold));
    column->addWidget(title);

    picker_ = new QComboBox;
    for (const OpenSourceNotice& notice : notices_) picker_->addItem(QString::fromStdString(notice.label));
    auto* form = new QFormLayout;
    form->addRow(tr("Document"), picker_);
    column->addLayout(form);
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(Typography::font(TextStyle::caption).pointSizeF());
    text_->setFont(mono);
    column->addWidget(text_, 1);

    auto* buttons = new QHBoxLayout;
    show_ = new QPushButton(tr("Show in File Manager"));
    // The button goes by what documents() finds for the licenses folder, since it reveals a file
    // in there, and not by whether notices_ has entries.
    const bool hasToolNotices = !OpenSourceNotices::documents(licenses_).empty();
    show_->setEnabled(hasToolNotices);
    connect(show_, &QPushButton::clicked, this,
            [this] { FileActions::reveal(QString::fromStdString((licenses_ / "README.txt").string())); });
    auto* done = new QPushButton(tr("Done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(show_);
    buttons->addStretch();
    buttons->addWidget(done);
    column->addLayout(buttons);

    connect(picker_, &QComboBox::currentIndexChanged, this, &OpenSourceLicensesSheet::showNotice);
    // The sheet opens on its first notice (the overview README when it is there), never on nothing.
    picker_->setCurrentIndex(notices_.empty() ? -1 : 0);
    // The first addItem() already selected index 0, before the connection existed, so setting 0
    // again emits nothing. Without this direct call the text would stay blank.
    showNotice(picker_->currentIndex());
}

// An empty list arrives here as index -1 and clears the text.
void OpenSourceLicensesSheet::showNotice(int index) {
    if (index < 0 || index >= int(notices_.size())) {
        text_->clear();
        return;
    }
    text_->setPlainText(QString::fromStdString(OpenSourceNotices::contents(notices_[index])));
}

} // namespace shrinkwell
