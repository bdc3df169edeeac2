// The wheel over a scrolling column scrolls it: a setting it passes over changes only while it has
// the keyboard focus, also when it was added to the column after it showed.
#include "ui/kit/WheelGuard.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/WheelTurn.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

namespace shrinkwell {

using namespace test;

class WheelGuardTest : public QObject {
    Q_OBJECT

private slots:
    void theWheelScrollsPastUnfocusedSettings() {
        QScrollArea column;
        column.setWidgetResizable(true);
        column.resize(240, 200);
        auto* content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        auto* picker = new QComboBox;
        picker->addItems({"one", "two", "three"});
        auto* whole = new QSpinBox;
        whole->setRange(0, 10'000);
        whole->setValue(2560);
        auto* fraction = new QDoubleSpinBox;
        fraction->setValue(0.5);
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setValue(50);
        for (QWidget* each : std::initializer_list<QWidget*>{picker, whole, fraction, slider}) stack->addWidget(each);
        stack->addSpacing(2000);
        column.setWidget(content);
        WheelGuard::install(&column);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        // Built after the column showed, as an inspector section rebuilds its pickers.
        auto* later = new QComboBox;
        later->addItems({"a", "b"});
        stack->insertWidget(0, later);
        later->show();

        const struct {
            const char* name;
            QWidget* control;
            std::function<double()> value;
        } cases[] = {
            {"picker", picker, [&] { return double(picker->currentIndex()); }},
            {"spin box", whole, [&] { return double(whole->value()); }},
            {"decimal spin box", fraction, [&] { return fraction->value(); }},
            {"slider", slider, [&] { return double(slider->value()); }},
            {"picker added later", later, [&] { return double(later->currentIndex()); }},
        };
        for (const auto& c : cases) {
            QVERIFY2((c.control->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus, c.name); // the wheel gives no focus
            const double before = c.value();
            QVERIFY2(wheelScrollsPast(c.control), c.name);
            QCOMPARE(c.value(), before);
        }

        // Focused by a click or Tab, a setting takes the wheel.
        column.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&column));
        picker->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(picker->hasFocus());
        turnWheelOver(picker);
        QCOMPARE(picker->currentIndex(), 1);
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::WheelGuardTest)
#include "WheelGuardTest.moc"
