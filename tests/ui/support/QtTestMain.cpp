#include "ui/support/QtTestMain.h"

#include "ui/support/QtTestSupport.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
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

// CTest's code for a run that skipped something (SKIP_RETURN_CODE), as the back end's tests use.
constexpr int someTestSkipped = 77;

// Runs one class. A run without failures in which any function skipped (no shared fixtures, no
// ffmpeg) ends with someTestSkipped, so CTest reports it skipped rather than passed; the class's
// own output says which. The log beside the usual output tells passes, skips and failures apart.
int run(const std::function<std::unique_ptr<QObject>()>& make, int argc, char** argv) {
    QTemporaryFile log;
    if (!log.open()) return 1;
    const std::string logOption = log.fileName().toStdString() + ",txt";
    std::vector<char*> args(argv, argv + argc);
    const bool outputChosen = std::any_of(args.begin(), args.end(), [](const char* a) { return std::strcmp(a, "-o") == 0; });
    std::string toStandardOutput = "-,txt", option = "-o", again = "-o";
    if (!outputChosen) args.insert(args.end(), {option.data(), toStandardOutput.data()});
    args.insert(args.end(), {again.data(), const_cast<char*>(logOption.c_str())});
    const std::unique_ptr<QObject> test = make();
    const int result = QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
    if (result != 0) return result;
    log.seek(0);
    return QString::fromUtf8(log.readAll()).contains(QRegularExpression("^SKIP ", QRegularExpression::MultilineOption))
               ? someTestSkipped
               : 0;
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
    for (const auto& [stem, make] : all) {
        const int result = run(make, argc, argv);
        failures += result != 0 && result != someTestSkipped;
    }
    return failures;
}
