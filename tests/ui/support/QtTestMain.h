#pragma once
// Each <Stem>Test.cpp of a front-end test folder ends with SHRINKWELL_QTEST_MAIN(TestClass) in place of
// QTEST_MAIN. A folder's files link into one program (one link of the back end per folder, not per
// file); the program runs the class named on its command line, so CTest still starts one fresh process
// per class, headless, with the same style, font and icons.
#include "ui/support/QtTestSupport.h"

#include <QObject>
#include <QtTest>

#include <functional>
#include <memory>

namespace shrinkwell::test {

// Files the class under the stem of its source file ("…/OverviewPageTest.cpp" → "OverviewPage").
bool registerQtTest(const char* sourceFile, std::function<std::unique_ptr<QObject>()> make);

} // namespace shrinkwell::test

// A counter names each registration apart: a folder's files may compile together in one unit.
#define SHRINKWELL_QTEST_JOIN2(a, b) a##b
#define SHRINKWELL_QTEST_JOIN(a, b) SHRINKWELL_QTEST_JOIN2(a, b)
#define SHRINKWELL_QTEST_MAIN(TestClass)                                                           \
    namespace {                                                                                    \
    const bool SHRINKWELL_QTEST_JOIN(shrinkwellQtTestRegistered, __COUNTER__) =                    \
        shrinkwell::test::registerQtTest(__FILE__,                                                 \
                                         [] { return std::unique_ptr<QObject>(new TestClass); });  \
    }
