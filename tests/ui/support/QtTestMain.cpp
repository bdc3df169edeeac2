#include "ui/support/QtTestMain.h"

#include "ui/support/QtTestSupport.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace shrinkwell::test {

namespace {

using Factories = std::map<std::string, std::function<std::unique_ptr<QObject>()>>;

Factories& factories() {
    static Factories all;
    return all;
}

std::string stemOf(const char* sourceFile) {
    std::string name = sourceFile;
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    for (const char* suffix : {".cpp", "Test"}) {
        const std::size_t length = std::strlen(suffix);
        if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0)
            name.resize(name.size() - length);
    }
    return name;
}

int run(const std::function<std::unique_ptr<QObject>()>& make, int argc, char** argv) {
    const std::unique_ptr<QObject> test = make();
    return QTest::qExec(test.get(), argc, argv);
}

} // namespace

bool registerQtTest(const char* sourceFile, std::function<std::unique_ptr<QObject>()> make) {
    factories()[stemOf(sourceFile)] = std::move(make);
    return true;
}

} // namespace shrinkwell::test

// `program <Stem> [QtTest options…]` runs one class; `program` alone runs them all in turn.
int main(int argc, char** argv) {
    using namespace shrinkwell::test;
    prepareQtTestEnvironment();
    QApplication app(argc, argv);
    prepareQtTestApplication();
    QTEST_SET_MAIN_SOURCE_PATH

    const Factories& all = factories();
    if (argc > 1 && argv[1][0] != '-') {
        const auto found = all.find(argv[1]);
        if (found == all.end()) {
            std::fprintf(stderr, "%s: no test class named “%s”. Classes:", argv[0], argv[1]);
            for (const auto& [stem, make] : all)
                std::fprintf(stderr, " %s", stem.c_str());
            std::fprintf(stderr, "\n");
            return 2;
        }
        std::vector<char*> rest{argv[0]};
        rest.insert(rest.end(), argv + 2, argv + argc);
        return run(found->second, static_cast<int>(rest.size()), rest.data());
    }
    int failures = 0;
    for (const auto& [stem, make] : all)
        failures += run(make, argc, argv) != 0;
    return failures;
}
