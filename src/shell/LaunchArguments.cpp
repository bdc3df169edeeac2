#include "shell/LaunchArguments.h"

#include <QUrl>

namespace shrinkwell {

namespace {

bool isOption(const QString& argument) { return argument.size() > 1 && argument.startsWith('-'); }

// A path as given, a file URL's path, or nothing for another kind of URL. A colon alone does not make
// a URL: "clip:1.mov" is a file name.
std::optional<std::filesystem::path> fileOf(const QString& argument) {
    if (argument.startsWith("file:", Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (!url.isLocalFile()) return std::nullopt;
        return std::filesystem::path(url.toLocalFile().toStdString());
    }
    const auto scheme = argument.indexOf("://");
    if (scheme > 0 && !argument.left(scheme).contains('/')) return std::nullopt;
    return std::filesystem::path(argument.toStdString());
}

} // namespace

LaunchArguments LaunchArguments::parse(const QStringList& arguments, const std::filesystem::path& startFolder) {
    LaunchArguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (isOption(argument) && i + 1 < arguments.size()) {
            parsed.options.push_back(argument.toStdString());
            parsed.options.push_back(arguments[++i].toStdString());
        } else if (isOption(argument)) {
            continue; // a key without a value sets nothing
        } else if (auto file = fileOf(argument)) {
            parsed.files.push_back((startFolder / *file).lexically_normal());
        }
    }
    return parsed;
}

} // namespace shrinkwell
