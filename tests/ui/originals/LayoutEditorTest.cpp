/*
 * Runs a folder and file name editor through clicks, key presses and hand-sent drag events, then
 * compares the parts held by its model with what the widgets show. A harness builds and shows the
 * editor and collects what its Done and Cancel callbacks deliver. Changes made through the model
 * must appear in the rows, preset chips, name menu and tree, and the other way round. The first
 * tests call static helpers for labels, insertion index and caret without an editor.
 */
#include "LayoutTestSupport.h"

#include "ui/base/QtMainQueue.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/originals/FolderPresetPicker.h"
#include "ui/originals/OriginalsLayoutEditor.h"
#include "ui/originals/OriginalsTreePreview.h"
#include "ui/originals/PaletteTile.h"
#include "ui/originals/TemplateFieldView.h"
#include "ui/originals/TextChip.h"
#include "ui/originals/TextPartEditor.h"
#include "ui/originals/TokenChip.h"
#include "ui/originals/TokenPalette.h"
#include "ui/support/QtTestMain.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace shrinkwell;
using P = OriginalsLayout::FolderPreset;

namespace {

using Parts = std::vector<TemplatePart>;
TemplatePart tok(NameToken t) { return TemplatePart::token(t); }
TemplatePart txt(std::string s) { return TemplatePart::text(std::move(s)); }

// usesFolders is read from folders before the move, since braced initializers are evaluated left
// to right. No levels means folders are off.
OriginalsLayout layoutWith(std::vector<NameTemplate> folders, NameTemplate name) {
    return {.usesFolders = !folders.empty(), .folders = std::move(folders), .name = std::move(name)};
}

// An editor on a layout, recording what it hands over.
struct LayoutEditorHarness {
    std::vector<OriginalsLayout> done;
    int cancels = 0;
    OriginalsLayoutEditor editor;
    explicit LayoutEditorHarness(const OriginalsLayout& start, std::shared_ptr<OriginalsSamples> samples = nullptr)
        : editor(start, std::move(samples), [this](const OriginalsLayout& l) { done.push_back(l); }, [this] { ++cancels; }) {
        editor.show();
        // The tests ask isVisible() of child widgets, which is false for as long as their window
        // is not shown.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
    }
    OriginalsLayoutEditorModel& model() { return editor.model(); }
};

// Three chips 4 apart on one line: the first spans x 8 to 68, the second 72 to 94, the third 98 to
// 158, with their bottom at 28.
std::map<int, QRect> oneLine() { return {{0, {8, 6, 60, 22}}, {1, {72, 6, 22, 22}}, {2, {98, 6, 60, 22}}}; }
// The fourth chip starts a second line at 34, 6 below the first line's bottom.
std::map<int, QRect> twoLines() {
    auto frames = oneLine();
    frames[3] = {8, 34, 50, 22};
    return frames;
}

} // namespace

class LayoutEditorTest : public QObject {
    Q_OBJECT
private slots:
    void chipsShowWhatTheyHold() {
        const QChar box(0x2423);
        // In a field, a text made only of spaces shows one open box per space, as bare spaces
        // could not be seen. Spaces around other characters stay as they are.
        QCOMPARE(TextChip::display(" ", TextChip::Place::field), QString(box));
        QCOMPARE(TextChip::display("   ", TextChip::Place::field), QString(3, box));
        QCOMPARE(TextChip::display(" - ", TextChip::Place::field), QString(" - "));
        QCOMPARE(TextChip::display("Space", TextChip::Place::palette), QString("Space"));
        QCOMPARE(TextChip::accessibleLabel(" "), QString("Space"));
        QCOMPARE(TextChip::accessibleLabel("_"), QString("Text _"));
        QVERIFY(TextChip(".", TextChip::Place::field).sizeHint().width() >= 22);
        QVERIFY(TokenChip(NameToken::year, TokenChip::Place::field).fillOpacity() >
                TokenChip(NameToken::year, TokenChip::Place::palette).fillOpacity());
        QCOMPARE(TokenPalette::tokenHelp(NameToken::lens),
                 QString("Lens, e.g. \u201CiPhone 16 Pro back camera 6.765mm f/1.78\u201D. Drag it into a row or click to add."));
        QCOMPARE(TokenPalette::textHelp("Space"), QString("Separator \u201CSpace\u201D"));
    }

    void insertionIndexAndCaret_data() {
        QTest::addColumn<bool>("wrapped");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("index");
        QTest::addColumn<QPoint>("caret");
        QTest::newRow("left of year's middle") << false << QPoint(10, 15) << 0 << QPoint(5, 6);
        // x 60 is past the first chip's middle at 38 but short of the second's at 83, so the index
        // is 1. The caret is 3 wide and starts at 72 - 3.
        QTest::newRow("between year and dash") << false << QPoint(60, 15) << 1 << QPoint(69, 6);
        QTest::newRow("right of month's middle") << false << QPoint(150, 15) << 3 << QPoint(159, 6);
        QTest::newRow("above the chips") << false << QPoint(150, 2) << 0 << QPoint(5, 6);
        // The line's bottom is 28, and a point at 30 still belongs to it. At 32 the point is below
        // the last line, and the drop goes to the end.
        QTest::newRow("2 points under year") << false << QPoint(10, 30) << 0 << QPoint(5, 6);
        QTest::newRow("4 points under year") << false << QPoint(10, 32) << 3 << QPoint(159, 6);
        QTest::newRow("right of line 1 goes to line 2") << true << QPoint(170, 15) << 3 << QPoint(5, 34);
        QTest::newRow("gap between lines") << true << QPoint(150, 32) << 3 << QPoint(5, 34);
    }
    void insertionIndexAndCaret() {
        QFETCH(bool, wrapped);
        QFETCH(QPoint, point);
        QFETCH(int, index);
        QFETCH(QPoint, caret);
        const auto frames = wrapped ? twoLines() : oneLine();
        QCOMPARE(TemplateFieldView::insertionIndex(point, frames, int(frames.size())), index);
        QCOMPARE(TemplateFieldView::caretRect(index, frames).topLeft(), caret);
    }

    void anEmptyRowShowsItsPlaceholderAndTakesDropsAtTheStart() {
        LayoutEditorHarness h(layoutWith({NameTemplate()}, "{name}"));
        TemplateFieldView* row = h.editor.levelRow(0);
        QVERIFY(row->placeholderLabel()->isVisible());
        QCOMPARE(row->placeholderLabel()->text(), QString("Drop tiles for level 1"));
        QCOMPARE(TemplateFieldView::caretRect(0, row->frames()), QRect(8, 7, 3, 20));

        // The drag events carry only a pointer to the payload, so the test owns it and keeps it
        // alive until the drop is sent.
        std::unique_ptr<QMimeData> month(test::layoutPayload("pb-token:month"));
        test::layoutDragOver(row, QPoint(200, 20), *month);
        QCOMPARE(row->insertion(), std::optional<int>(0));
        QVERIFY(row->isHighlighted());
        test::layoutDragLeave(row);
        QCOMPARE(row->insertion(), std::nullopt);

        QVERIFY(test::layoutDrop(row, QPoint(200, 20), *month));
        QCOMPARE(h.model().parts(TemplateField::level(0)), Parts{tok(NameToken::month)});
        QVERIFY(!row->placeholderLabel()->isVisible());
        QCOMPARE(row->insertion(), std::nullopt);

        // A drop before month lands in front of it, with no separator after a token dropped first.
        std::unique_ptr<QMimeData> year(test::layoutPayload("pb-token:year"));
        const QRect monthChip = row->frames().at(0);
        QVERIFY(test::layoutDrop(row, monthChip.topLeft() + QPoint(2, 2), *year));
        QCOMPARE(h.model().parts(TemplateField::level(0)), (Parts{tok(NameToken::year), tok(NameToken::month)}));

        QMimeData nothing;
        QVERIFY(!test::layoutDrop(row, QPoint(5, 5), nothing));
        QCOMPARE(h.model().parts(TemplateField::level(0)).size(), 2u);
    }

    void aChipDraggedOntoThePaletteLeavesItsRow() {
        LayoutEditorHarness h(layoutWith({"{year}-{month}"}, "{name}"));
        TemplateFieldView* row = h.editor.levelRow(0);
        // The payload names the field and the part's index, which sets a part already in a row
        // apart from a new tile. Of year, dash and month, index 2 is month.
        QCOMPARE(row->chip(2)->payload(), QString("pb-part:folder0:2"));
        std::unique_ptr<QMimeData> chip(test::layoutPayload(row->chip(2)->payload()));
        test::layoutDragOver(h.editor.palette(), QPoint(20, 20), *chip);
        QVERIFY(h.editor.palette()->isTargeted());
        QVERIFY(test::layoutDrop(h.editor.palette(), QPoint(20, 20), *chip));
        QVERIFY(!h.editor.palette()->isTargeted());
        // Removing month trims the separator left at the end.
        QCOMPARE(h.model().parts(TemplateField::level(0)), Parts{tok(NameToken::year)});
        QCOMPARE(row->chipCount(), 1);
        // A tile dropped back on the palette changes nothing.
        std::unique_ptr<QMimeData> tile(test::layoutPayload("pb-token:day"));
        test::layoutDrop(h.editor.palette(), QPoint(20, 20), *tile);
        QCOMPARE(h.model().parts(TemplateField::level(0)), Parts{tok(NameToken::year)});
    }

    // The remove button goes with the chip the pointer entered last; leaving an earlier chip late
    // does not take it away.
    void theRemoveButtonFollowsThePointer() {
        LayoutEditorHarness h(layoutWith({}, "{date}-{time}"));
        TemplateFieldView* row = h.editor.nameRow();
        // Sent straight to the widget, so the order of enter and leave does not depend on where
        // the real pointer is.
        auto enter = [](QWidget* w) {
            QEnterEvent event(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
            QCoreApplication::sendEvent(w, &event);
        };
        auto leave = [](QWidget* w) {
            QEvent event(QEvent::Leave);
            QCoreApplication::sendEvent(w, &event);
        };
        // Chip 1's leave comes after chip 2's enter. A row that cleared its hover on any leave
        // would lose the button here.
        enter(row->chip(1));
        enter(row->chip(2));
        leave(row->chip(1));
        QCOMPARE(row->hovered(), std::optional(2));
        QVERIFY(row->removeButton()->isVisible());
        const QRect chip = row->chip(2)->geometry();
        QCOMPARE(row->removeButton()->geometry().right(), chip.right() + 5);
        QCOMPARE(row->removeButton()->geometry().top(), chip.top() - 5);
        row->removeButton()->click();
        // Removing the last token trims the separator it leaves at the end.
        QCOMPARE(h.model().parts(TemplateField::name()), Parts{tok(NameToken::date)});
        QVERIFY(!row->removeButton()->isVisible());
    }

    void tileClicksAppendToTheHighlightedRow() {
        LayoutEditorHarness h(layoutWith({}, NameTemplate()));
        QCOMPARE(h.model().focus(), TemplateField::name());
        PaletteTile* year = h.editor.palette()->tokenTile(NameToken::year);
        // The second click finds a token at the end of the row and puts a space in between, so two
        // clicks give three parts.
        QTest::mouseClick(year, Qt::LeftButton);
        QTest::mouseClick(year, Qt::LeftButton);
        QCOMPARE(h.model().parts(TemplateField::name()), (Parts{tok(NameToken::year), txt(" "), tok(NameToken::year)}));
        QCOMPARE(h.editor.nameRow()->chipCount(), 3);
        QVERIFY(h.editor.nameRow()->isHighlighted());
        // Assistive tools see a button named after the tile, whose press adds it like a click.
        QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(h.editor.palette()->tokenTile(NameToken::month));
        QVERIFY(tile);
        QCOMPARE(tile->role(), QAccessible::Button);
        QCOMPARE(tile->text(QAccessible::Name), QString("Month"));
        // Goes through the accessibility interface rather than a mouse event, so the press action
        // itself has to lead to the insert.
        tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(h.model().parts(TemplateField::name()).back(), tok(NameToken::month));
        QVERIFY(!h.editor.levelsBlock()->isVisible());
    }

    // Return while a text part is typed into ends the edit first, so Done hands over the tidy row,
    // not the text as typed.
    void returnWhileTypingFinishesTheTextThenDone() {
        LayoutEditorHarness h(layoutWith({}, "{name}"));
        // Clicking a text tile adds its text and opens it for editing at once: the row then holds
        // name at 0 and the space at 1.
        QTest::mouseClick(h.editor.palette()->textTile(2), Qt::LeftButton); // "Space"
        QCOMPARE(h.model().editing(), (OriginalsLayoutEditorModel::Editing{TemplateField::name(), 1}));
        TextPartEditor* popup = h.editor.nameRow()->textEditor();
        QVERIFY(popup && popup->isVisible());
        QCOMPARE(popup->field()->text(), QString(" "));
        popup->field()->selectAll();
        QTest::keyClicks(popup->field(), "_{x}/");
        // The model already holds the text just as typed. Ending the edit drops the braces and the
        // slash, so _{x}/ becomes _x.
        QCOMPARE(h.model().parts(TemplateField::name()), (Parts{tok(NameToken::name), txt("_{x}/")}));
        QTest::keyClick(popup->field(), Qt::Key_Return);
        QCOMPARE(h.done.size(), size_t(1));
        QCOMPARE(h.done[0].name.parts, (Parts{tok(NameToken::name), txt("_x")}));
        QCOMPARE(h.model().editing(), std::nullopt);
    }

    void closingThePopUpOnAnEmptiedTextRemovesIt() {
        LayoutEditorHarness h(layoutWith({}, "{name}"));
        QTest::mouseClick(h.editor.palette()->textTile(4), Qt::LeftButton); // "Text"
        TextPartEditor* popup = h.editor.nameRow()->textEditor();
        QVERIFY(popup);
        popup->field()->selectAll();
        QTest::keyClick(popup->field(), Qt::Key_Backspace);
        // Closing ends the edit, and a text part left empty is taken out of the row. It does not
        // count as Done.
        popup->close();
        QCOMPARE(h.model().parts(TemplateField::name()), Parts{tok(NameToken::name)});
        QCOMPARE(h.model().editing(), std::nullopt);
        QVERIFY(h.done.empty());
        // A click on a text chip opens it again.
        h.model().setParts({tok(NameToken::name), txt("-"), tok(NameToken::date)}, TemplateField::name());
        QTest::mouseClick(h.editor.nameRow()->chip(1), Qt::LeftButton);
        QVERIFY(h.editor.nameRow()->textEditor());
        QCOMPARE(h.editor.nameRow()->textEditor()->field()->text(), QString("-"));
    }

    // The chip for nullopt stands for a layout that matches no preset and shows only while that is
    // so. A preset replaces the folder levels but leaves the name alone, and a layout without
    // levels hides the whole levels block.
    void presetsAndLevelButtonsShapeTheFolders() {
        LayoutEditorHarness h(layoutWith({}, "{name}__{photosID}"));
        FolderPresetPicker* presets = h.editor.presetPicker();
        QVERIFY(presets->chip(P::oneFolder)->isChecked());
        QVERIFY(!presets->chip(std::nullopt)->isVisible());
        QVERIFY(!h.editor.levelsBlock()->isVisible());

        presets->chip(P::yearMonthDay)->click();
        QVERIFY(h.editor.levelsBlock()->isVisible());
        QCOMPARE(h.editor.levelRowCount(), 3);
        QCOMPARE(h.model().layout().name, NameTemplate("{name}__{photosID}"));
        QCOMPARE(h.editor.removeLevelButton(2)->accessibleName(), QString("Remove level 3"));

        h.model().insert(tok(NameToken::day), TemplateField::level(2));
        QVERIFY(presets->chip(std::nullopt)->isVisible());
        QVERIFY(presets->chip(std::nullopt)->isChecked());
        QVERIFY(!presets->chip(P::yearMonthDay)->isChecked());
        // The chip for a custom layout has no folders of its own to apply, so the three levels
        // stay.
        presets->chip(std::nullopt)->click();
        QCOMPARE(h.model().layout().folders.size(), 3u);

        // Three levels and two more make five, where the add button goes away. Removing one brings
        // it back.
        h.editor.addLevelButton()->click();
        h.editor.addLevelButton()->click();
        QCOMPARE(h.editor.levelRowCount(), 5);
        QVERIFY(!h.editor.addLevelButton()->isVisible());
        h.editor.removeLevelButton(0)->click();
        QVERIFY(h.editor.addLevelButton()->isVisible());
        // Counts down so that each index still has a button after the removals before it. With the
        // last level gone, the focus falls back to the name row.
        for (int i = 3; i >= 0; --i) h.editor.removeLevelButton(i)->click();
        QVERIFY(!h.editor.levelsBlock()->isVisible());
        QCOMPARE(h.model().focus(), TemplateField::name());
    }

    void theNameMenuNamesTheReadyMadeNameOrCustom() {
        LayoutEditorHarness h(layoutWith({}, "{name}__{photosID}"));
        QToolButton* menu = h.editor.nameMenuButton();
        QCOMPARE(menu->text(), QString("Original Name and Photos ID"));
        const auto actions = menu->menu()->actions();
        QCOMPARE(actions.size(), 4);
        actions[2]->trigger();
        QCOMPARE(h.model().layout().name, NameTemplate("{date} {time}"));
        QCOMPARE(menu->text(), QString("Date and Time"));
        // The parts are date, space and time, so 2 is time. What is left matches no ready-made
        // name.
        h.model().remove(2, TemplateField::name());
        QCOMPARE(menu->text(), QString("Custom"));
        // Inserting without an index appends, and the name has to equal {date} {time} again,
        // separator included, for the menu to name it.
        h.model().insert(tok(NameToken::time), TemplateField::name());
        QCOMPARE(menu->text(), QString("Date and Time"));
    }

    void escapeCancelsAndReturnIsDone() {
        LayoutEditorHarness h(layoutWith({}, "{name}"));
        // Escape reaches only the cancel callback. Closing is left to the owner, so the same
        // editor still answers Return afterwards.
        QTest::keyClick(&h.editor, Qt::Key_Escape);
        QCOMPARE(h.cancels, 1);
        QVERIFY(h.done.empty());
        QTest::keyClick(&h.editor, Qt::Key_Return);
        QCOMPARE(h.done.size(), size_t(1));
    }

    void theTreeFollowsTheLayoutAsItIsEdited() {
        // Static, so the queue outlives the samples and the harness that use it.
        static QtMainQueue queue(QCoreApplication::instance());
        LayoutEditorHarness h(layoutWith({"{year}", "{year}-{month}"}, "{name}"),
                              std::make_shared<OriginalsSamples>(queue));
        auto titles = [&] {
            QStringList out;
            for (const auto& row : h.editor.preview()->rows()) out << QString::fromStdString(row.title);
            return out;
        };
        // The tree is listed depth first: a year, its month folder, the file inside, then the next
        // year.
        QCOMPARE(titles().mid(0, 5), (QStringList{"Originals", "2025", "2025-03", "DSC_5035.NEF", "2026"}));
        h.editor.presetPicker()->chip(P::oneFolder)->click();
        // With one folder there are no levels, so the first file comes right under the root, at
        // depth 1.
        QCOMPARE(titles()[1], QString("IMG_4521.HEIC"));
        QCOMPARE(h.editor.preview()->rows()[1].depth, 1);
    }
};

SHRINKWELL_QTEST_MAIN(LayoutEditorTest)
#include "LayoutEditorTest.moc"
