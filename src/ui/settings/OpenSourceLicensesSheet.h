#pragma once
// The sheet that shows the licence texts of the open-source software Pressbloom carries, links and
// runs, one at a time.
#include "appmodel/settings/OpenSourceNotices.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace shrinkwell {

class OpenSourceLicensesSheet : public QDialog {
    Q_OBJECT

public:
    explicit OpenSourceLicensesSheet(QWidget* parent = nullptr,
                                     std::filesystem::path licenses = OpenSourceNotices::licensesFolder(),
                                     std::filesystem::path docRoot = "/usr/share/doc",
                                     std::filesystem::path vmaf = OpenSourceNotices::vmafFolder());

    QComboBox* picker() const { return picker_; }
    QPlainTextEdit* text() const { return text_; }
    QPushButton* showButton() const { return show_; }

private:
    void showNotice(int index);

    std::filesystem::path licenses_;
    std::vector<OpenSourceNotice> notices_;
    QComboBox* picker_;
    QPlainTextEdit* text_;
    QPushButton* show_;
};

} // namespace shrinkwell
