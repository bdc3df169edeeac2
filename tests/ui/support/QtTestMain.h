#pragma once
// The main function of a front-end QtTest program: use SHRINKWELL_QTEST_MAIN(TestClass) in place of
// QTEST_MAIN, so every program runs headless with the same style, font and icons.
#include "ui/support/QtTestSupport.h"

#include <QApplication>
#include <QtTest>

#define SHRINKWELL_QTEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv) {                                                              \
        shrinkwell::test::prepareQtTestEnvironment();                                              \
        QApplication app(argc, argv);                                                              \
        shrinkwell::test::prepareQtTestApplication();                                              \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
