/*
 * Converts between shrinkwell-vmaf argument lists and VmafRequest, and fills in requests for
 * scoring runs. parseCommandLine checks each value as it reads it and then checks the request as a
 * whole, reporting the first problem as a UsageError. scoreRequest and rangesRequest build
 * requests directly, without those checks, and commandLineArguments writes a request in the form
 * the parser accepts. Empty strings, empty lists and a thread count of 0 stand for options not
 * given, and both directions depend on that.
 */
#include "platform/vmaf/VmafCommandLine.h"

#include "platform/vmaf/VmafModel.h"
#include "runtime/AllowedCpus.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace shrinkwell::vmaf {

// Ranges take precedence over the expression. {0,9} and {20,29} become
// between(n,0,9)+between(n,20,29), where the plus acts as "or": the terms are 1 inside their
// range, ends included, and 0 elsewhere.
std::string VmafRequest::selection() const {
    if (ranges.empty()) return select;
    std::string expr;
    for (auto& [first, last] : ranges)
        expr += (expr.empty() ? "" : "+") + std::string("between(n,") + std::to_string(first) + "," +
                std::to_string(last) + ")";
    return expr;
}

// The thread default is worked out on each call, so the text depends on the cores this process may
// use.
std::string usageText() {
    return "Usage: shrinkwell-vmaf --reference ORIGINAL --distorted COPY --size WxH\n"
           "                       --model vmaf_v0.6.1|vmaf_4k_v0.6.1 --log LOG.json\n"
           "                       [--threads N] [--subsample N] [--start SECONDS]\n"
           "                       [--select EXPR | --ranges A-B,C-D,...]\n"
           "\n"
           "Scores COPY against ORIGINAL with VMAF and writes the per-frame scores and their\n"
           "pooled values to LOG.json. Both videos are scaled to WxH (Lanczos for the original,\n"
           "bicubic for the copy) in 8-bit 4:2:0.\n"
           "\n"
           "  --threads N      threads for decoding, scaling and scoring (default: " +
           std::to_string(defaultThreadCount()) +
           ")\n"
           "  --subsample N    score every N-th compared frame (default 1)\n"
           "  --start SECONDS  begin the original at this time (default 0)\n"
           "  --select EXPR    compare only the copy's frames the expression selects, for example\n"
           "                   lt(mod(n,4),2)+eq(mod(n,4),3)\n"
           "  --ranges A-B,... compare only these frame ranges of the copy (inclusive, ascending)\n"
           "\n"
           "Each compared frame of the copy meets the original's frame of the same time.\n"
           "\n"
           "Models are looked for in SHRINKWELL_VMAF_MODELS when set, else in the application's\n"
           "data folder; then in /usr/share/vmaf and /usr/local/share/vmaf.\n";
}

namespace {

// Starts with a space because it is appended to a finished sentence. It is a plain pointer, so it
// can only be added to a std::string, not to a literal.
const char* const seeHelp = " Run shrinkwell-vmaf --help for the usage.";

// The whole text has to be the number: an empty value, "12px", "+4" or a number too large for int
// is refused just like one outside min to max.
int parseInt(const std::string& option, const std::string& text, int min, int max) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw UsageError("The value \u201C" + text + "\u201D of " + option + " is not a whole number from " +
                         std::to_string(min) + " to " + std::to_string(max) + "." + seeHelp);
    return value;
}

std::vector<std::pair<int, int>> parseRanges(const std::string& text) {
    std::vector<std::pair<int, int>> ranges;
    // Returns the exception rather than throwing it, so that each throw stays visible at the place
    // where parsing stops.
    auto bad = [&](const std::string& why) {
        return UsageError("The frame ranges \u201C" + text + "\u201D cannot be used: " + why +
                          ". Write them as A-B,C-D with ascending frame numbers." + seeHelp);
    };
    size_t at = 0;
    // The <= lets an empty text or a trailing comma produce one more, empty part, which is then
    // refused for having no dash. A returned list therefore has at least one range.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t dash = part.find('-');
        if (dash == std::string::npos) throw bad("\u201C" + part + "\u201D is not a range");
        int first = 0, last = 0;
        auto a = std::from_chars(part.data(), part.data() + dash, first);
        auto b = std::from_chars(part.data() + dash + 1, part.data() + part.size(), last);
        if (a.ec != std::errc() || a.ptr != part.data() + dash || b.ec != std::errc() ||
            b.ptr != part.data() + part.size() || dash == 0 || first < 0)
            throw bad("\u201C" + part + "\u201D is not a range of frame numbers");
        if (last < first) throw bad("\u201C" + part + "\u201D ends before it begins");
        // Ends are inclusive, so a range may start right after the previous one but not on its
        // last frame: 0-9,10-12 passes, 0-9,9-12 does not.
        if (!ranges.empty() && first <= ranges.back().second) throw bad("the ranges overlap or are not ascending");
        ranges.emplace_back(first, last);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return ranges;
}

// Shortest decimal text that reads back as the same number, always with a decimal point.
std::string decimal(double v) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    std::string s(text, end);
    // 90 becomes "90.0" and 12.5 stays as it is. An exponent form such as 1e-06 is left alone,
    // since ".0" after the exponent would make it unreadable as a number.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

} // namespace

// Options are read in pairs of name and value, and a repeated option replaces the earlier value.
// Help is recognised only where an option name is expected, and an error in an earlier argument is
// thrown before it is reached.
std::optional<VmafRequest> parseCommandLine(const std::vector<std::string>& arguments) {
    VmafRequest r;
    bool haveSize = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") return std::nullopt;
        static const char* const known[] = {"--reference", "--distorted", "--size",  "--model",  "--log",
                                            "--threads",   "--subsample", "--start", "--select", "--ranges"};
        if (std::find(std::begin(known), std::end(known), option) == std::end(known))
            throw UsageError("Unknown option \u201C" + option + "\u201D." + seeHelp);
        if (i + 1 >= arguments.size()) throw UsageError("The option " + option + " needs a value." + seeHelp);
        // Takes the next argument as the value whatever it looks like, even if it begins with
        // dashes.
        const std::string& value = arguments[++i];
        if (option == "--reference") r.reference = value;
        else if (option == "--distorted") r.distorted = value;
        else if (option == "--log") r.log = value;
        else if (option == "--model") {
            if (!isKnownModelName(value))
                throw UsageError("Unknown VMAF model \u201C" + value + "\u201D. Use " + std::string(hdModelName) +
                                 " or " + std::string(uhdModelName) + ".");
            r.model = value;
        } else if (option == "--size") {
            size_t x = value.find('x');
            if (x == std::string::npos)
                throw UsageError("The size \u201C" + value + "\u201D is not of the form WxH, such as 1920x1080." + std::string(seeHelp));
            r.width = parseInt("--size", value.substr(0, x), 1, 16384);
            // Everything after the first x must be a number, so 1920x1080x2 fails here.
            r.height = parseInt("--size", value.substr(x + 1), 1, 16384);
            haveSize = true;
        } else if (option == "--threads") r.threads = parseInt(option, value, 1, 256);
        else if (option == "--subsample") r.subsample = parseInt(option, value, 1, 1000000);
        else if (option == "--start") {
            double v = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            // from_chars also accepts "inf" and "nan", which the finiteness test turns away.
            if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(v) || v < 0)
                throw UsageError("The start \u201C" + value + "\u201D is not a number of seconds of 0 or more." + std::string(seeHelp));
            r.start = v;
        } else if (option == "--select") {
            // An empty expression has to be refused here, because an empty select means that every
            // frame is compared.
            if (value.empty()) throw UsageError("The frame selection is empty." + std::string(seeHelp));
            r.select = value;
        } else if (option == "--ranges") r.ranges = parseRanges(value);
    }
    auto require = [](bool present, const char* option) {
        if (!present) throw UsageError(std::string("The option ") + option + " is missing." + seeHelp);
    };
    // Presence is judged by content, so an option given with an empty value is reported as
    // missing.
    require(!r.reference.empty(), "--reference");
    require(!r.distorted.empty(), "--distorted");
    require(haveSize, "--size");
    require(!r.model.empty(), "--model");
    require(!r.log.empty(), "--log");
    if (!r.select.empty() && !r.ranges.empty())
        throw UsageError("Use either --select or --ranges, not both." + std::string(seeHelp));
    return r;
}

// The result reads back as the same request only if the request keeps the parser's limits, such as
// a subsample of at least 1 and ascending ranges. A thread count of 0 is left out, as the parser
// accepts nothing below 1. Ranges win over the expression, as in selection(), because the parser
// refuses both together.
std::vector<std::string> commandLineArguments(const VmafRequest& r) {
    std::vector<std::string> args{"--reference", r.reference.string(), "--distorted", r.distorted.string(),
                                  "--size", std::to_string(r.width) + "x" + std::to_string(r.height),
                                  "--model", r.model, "--log", r.log.string()};
    if (r.threads > 0) args.insert(args.end(), {"--threads", std::to_string(r.threads)});
    args.insert(args.end(), {"--subsample", std::to_string(r.subsample)});
    if (r.start) args.insert(args.end(), {"--start", decimal(*r.start)});
    if (!r.ranges.empty()) {
        std::string text;
        for (auto& [first, last] : r.ranges)
            text += (text.empty() ? "" : ",") + std::to_string(first) + "-" + std::to_string(last);
        args.insert(args.end(), {"--ranges", text});
    } else if (!r.select.empty()) {
        args.insert(args.end(), {"--select", r.select});
    }
    return args;
}

// 7 and 8 cores both give 4 threads, 12 give 6, and 16 or more give 8. A count of 0 still gives 1.
int defaultThreadCount(unsigned activeCores) {
    return activeCores >= 8 ? static_cast<int>(std::min(activeCores / 2, 8u)) : static_cast<int>(std::clamp(activeCores, 1u, 4u));
}

int defaultThreadCount() {
    return defaultThreadCount(static_cast<unsigned>(AllowedCpus::ofThisProcess().count()));
}

namespace {
// Leaves start, select and ranges unset and subsample at 1 for the callers to fill in.
VmafRequest baseRequest(std::filesystem::path original, std::filesystem::path copy, int width, int height,
                        std::string model, int threads, std::filesystem::path log) {
    VmafRequest r;
    r.reference = std::move(original);
    r.distorted = std::move(copy);
    r.width = width;
    r.height = height;
    r.model = std::move(model);
    r.threads = threads;
    r.log = std::move(log);
    return r;
}
} // namespace

VmafRequest scoreRequest(std::filesystem::path original, std::filesystem::path copy, int width, int height,
                         std::string model, int threads, std::filesystem::path log,
                         std::optional<double> sampleStart, int subsample) {
    VmafRequest r = baseRequest(std::move(original), std::move(copy), width, height, std::move(model), threads,
                                std::move(log));
    // Just before the sample's first frame, so rounding cannot drop it.
    if (sampleStart) r.start = std::max(0.0, *sampleStart - 0.000001);
    // A step of 0 or less is treated as 1, scoring every frame.
    const int step = std::max(subsample, 1);
    if (step > 2) {
        const std::string b = std::to_string(step);
        // For a step of 4 this selects frames 0, 1, 3, 4, 5, 7, 8, 9 and so on. Every third of
        // these, counted from the first, is 0, 4, 8: the frames to score, with their neighbours on
        // either side.
        r.select = "lt(mod(n," + b + "),2)+eq(mod(n," + b + ")," + std::to_string(step - 1) + ")";
        // Counts selected frames, not frames of the copy. Each step contributes three whatever its
        // length, so this value and the expression must change together.
        r.subsample = 3;
    } else {
        r.subsample = step;
    }
    return r;
}

// The ranges must be ascending and must not overlap, or the written command line will be refused.
// An empty list does not mean "no frames": selection() then returns an empty expression and the
// whole copy is compared.
VmafRequest rangesRequest(std::filesystem::path original, std::filesystem::path copy, int width, int height,
                          std::string model, int threads, std::filesystem::path log,
                          std::vector<std::pair<int, int>> ranges) {
    VmafRequest r = baseRequest(std::move(original), std::move(copy), width, height, std::move(model), threads,
                                std::move(log));
    r.ranges = std::move(ranges);
    r.subsample = 1;
    return r;
}

} // namespace shrinkwell::vmaf
