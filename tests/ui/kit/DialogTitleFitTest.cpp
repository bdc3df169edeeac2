#include "ui/kit/DialogTitleFit.h"
#include "ui/support/QtTestMain.h"

#include <QMessageBox>

using namespace shrinkwell;

class DialogTitleFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { DialogTitleFit::install(); }

    // A short question under a long title: the box opens as wide as the title bar needs, and a
    // longer title given later widens it again on its next showing.
    void boxesOpenAsWideAsTheirTitles() {
        QMessageBox box(QMessageBox::Question, "Add 4 videos to the queue?", "Add?", QMessageBox::Cancel);
        box.show();
        QVERIFY(box.width() >= DialogTitleFit::titleWidth(box));
        box.hide();
        box.setWindowTitle("Move 1,234 originals of these videos to Recently Deleted now?");
        box.show();
        QVERIFY(box.width() >= DialogTitleFit::titleWidth(box));
    }

    // The title only ever widens a box: one whose text is wider keeps the width its text asks for.
    void aWideTextKeepsItsWidth() {
        const QString text = QString("A sentence that runs on much longer than its title does. ").repeated(2);
        QMessageBox plain(QMessageBox::Information, "", text, QMessageBox::Ok);
        plain.show();
        QMessageBox titled(QMessageBox::Information, "Done", text, QMessageBox::Ok);
        titled.show();
        QCOMPARE(titled.width(), plain.width());
    }
};

SHRINKWELL_QTEST_MAIN(DialogTitleFitTest)
#include "DialogTitleFitTest.moc"
