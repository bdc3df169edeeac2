/*
 * Copies the fields in two stages, caption and keywords first and the title second. Each stage
 * reads the original, writes to the copy and reads it back. A failure in the first stage ends the
 * work, while trouble with the title only adds an issue to a result that still counts as copied.
 * plan and mismatches do no library access: one decides what to write, the other compares what was
 * read back.
 */
#include "library/scripting/FieldCopy.h"

#include "archive/OutputName.h"
#include "library/CaptionAndKeywords.h"
#include "library/scripting/PhotosScripting.h"
#include "library/scripting/ScriptThread.h"
#include "runtime/Text.h"

#include <algorithm>
#include <set>

namespace shrinkwell::PhotosScripting {

namespace {

const std::string titleNotCopied = "The title wasn't copied (caption and keywords were)";

bool contains(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// The copy's title set to the original's, through the handlers: the title written, or why not.
// Runs on the script thread.
std::variant<std::string, Outcome> copyTitle(const std::string& original, const std::string& copy) {
    auto read = readFields(original);
    if (auto* outcome = std::get_if<Outcome>(&read)) return *outcome;
    const std::string title = std::get<Fields>(read).title;
    // An original without a title writes nothing, so the copy keeps whatever title it has.
    if (title.empty()) return title;
    // Caption and keywords are left empty because this step is for the title alone; copyFields has
    // already dealt with them.
    if (auto written = writeFields({title, {}, {}}, copy, EmptyCaption::keepsCaption); !written.isOk()) return written;
    auto readBack = readFields(copy);
    if (auto* outcome = std::get_if<Outcome>(&readBack)) return *outcome;
    const std::string& copied = std::get<Fields>(readBack).title;
    if (copied == title) return title;
    // A write that reports success is not enough: a different title on read-back counts as a
    // failure.
    return Outcome::failed(0, "the title reads “" + copied + "”");
}

} // namespace

CopyResult copyFields(const std::string& original, const std::string& copy, const std::vector<std::string>& keywords) {
    CopyResult result = copyCaptionAndKeywords(original, copy, keywords);
    // Without caption and keywords the title is not attempted, which keeps the wording of
    // titleNotCopied true.
    if (result.kind == CopyResult::Kind::failed) return result;
    // A library that went away since reads as unreachable, which words the same issue sentence.
    auto title = ScriptThread::shared().perform([&] { return copyTitle(original, copy); });
    if (auto* written = std::get_if<std::string>(&title)) {
        result.fields.title = *written;
    } else if (auto warning = std::get<Outcome>(title).warning(titleNotCopied)) {
        result.issues.push_back(*warning);
    }
    return result;
}

CopyResult copyCaptionAndKeywords(const std::string& original, const std::string& copy, const std::vector<std::string>& keywords) {
    auto originalFields = PhotoLibraryService::captionAndKeywords(original);
    auto copyNow = PhotoLibraryService::captionAndKeywords(copy);
    // Both items must be readable before anything is written, so this failure leaves the copy
    // untouched.
    if (!originalFields || !copyNow) return CopyResult::failed(Outcome::failed(0, "the original or the copy is not in the library"));
    const CopyPlan planned = plan(*originalFields, *copyNow, keywords);

    // Three cases: absent asks for no caption change, an empty string clears it, and text replaces
    // it.
    std::optional<std::string> caption;
    if (!planned.fields.caption.empty()) caption = planned.fields.caption;
    else if (planned.clearCaption) caption = std::string();
    std::optional<std::vector<std::string>> words;
    // An empty plan leaves the keywords absent instead of passing an empty list.
    if (!planned.fields.keywords.empty()) words = planned.fields.keywords;
    if (caption || words)
        if (auto written = PhotoLibraryService::writeCaptionAndKeywords(caption, words, copyNow->keywords, copy); !written.isOk())
            return CopyResult::failed(std::move(written));

    auto readBack = PhotoLibraryService::captionAndKeywords(copy);
    // A failed read-back is reported as an issue, not a failure, because the write before it did
    // not fail.
    if (!readBack) return CopyResult::copied(planned.fields, {"Imported copy: caption and keywords were written, but could not be read back."});
    return CopyResult::copied(planned.fields, mismatches(planned.fields, *readBack, planned.clearCaption));
}

CopyPlan plan(const Fields& original, const Fields& copy, const std::vector<std::string>& keywords) {
    // Starts from all the original's fields. With keywords sea, dog and the given dog, trip, the
    // plan is sea, dog, trip.
    CopyPlan result{original, false};
    for (const auto& keyword : keywords)
        if (!contains(result.fields.keywords, keyword)) result.fields.keywords.push_back(keyword);
    // Whitespace around the marker word is ignored; a copy's caption that is anything else is not
    // cleared.
    result.clearCaption = original.caption.empty() && OutputName::isMarkerWord(trimmedWhitespace(copy.caption));
    return result;
}

std::vector<std::string> mismatches(const Fields& written, const Fields& readBack, bool captionCleared) {
    std::vector<std::string> issues;
    if (captionCleared && !readBack.caption.empty())
        issues.push_back("Imported copy: the caption “" + readBack.caption + "” could not be cleared.");
    // Empty planned fields are not checked, since nothing was to be written for them.
    if (!written.title.empty() && readBack.title != written.title)
        issues.push_back("Imported copy: title reads “" + readBack.title + "” instead of “" + written.title + "”.");
    if (!written.caption.empty() && readBack.caption != written.caption)
        issues.push_back("Imported copy: caption differs from the original after copying.");
    // Comparing sets lets a, b, a match b, a, while an extra or missing keyword is still noticed.
    const std::set<std::string> writtenSet(written.keywords.begin(), written.keywords.end());
    const std::set<std::string> readSet(readBack.keywords.begin(), readBack.keywords.end());
    if (!written.keywords.empty() && writtenSet != readSet)
        issues.push_back("Imported copy: keywords are " + joined(readBack.keywords, ", ") + " instead of " + joined(written.keywords, ", ") + ".");
    return issues;
}

} // namespace shrinkwell::PhotosScripting
