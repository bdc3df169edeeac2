/*
 * Checks the scorer's command line from both ends: requests are built for a sample or for frame
 * ranges, written out as arguments and parsed back to equal requests. Malformed arguments must
 * raise UsageError with a specific sentence, while a help request gives an empty result without an
 * error. The default thread count is checked against a table of core counts.
 */
#include "platform/vmaf/VmafCommandLine.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::vmaf;

namespace {

// The smallest accepted command line, as a flat list of option and value pairs; the rejection
// cases add to it or take one pair away.
std::vector<std::string> base() {
    return {"--reference", "/o.mov", "--distorted", "/c.mov", "--size", "1920x1080", "--model", "vmaf_v0.6.1",
            "--log", "/tmp/l.json"};
}

TEST(VmafCommandLine, SampleRunsSelectNeighboursAboveStepTwo) {
    struct Case {
        int subsample;
        std::string select;
        int step;
    };
    // For 4 the selection keeps frames 0, 1, 3, 4, 5, 7, 8 and so on: the sampled frames with both
    // neighbours. Every third kept frame is then 0, 4, 8, the wanted sample, hence step 3. At step
    // 2 the neighbours already cover all frames, so nothing is selected.
    const Case cases[] = {{0, "", 1}, {1, "", 1}, {2, "", 2}, {4, "lt(mod(n,4),2)+eq(mod(n,4),3)", 3},
                          {10, "lt(mod(n,10),2)+eq(mod(n,10),9)", 3}};
    for (const Case& c : cases) {
        VmafRequest r = scoreRequest("/o.mov", "/c.mov", 1920, 1080, "vmaf_v0.6.1", 4, "/l.json", std::nullopt, c.subsample);
        EXPECT_EQ(r.select, c.select);
        EXPECT_EQ(r.subsample, c.step);
        EXPECT_FALSE(r.start);
    }
}

TEST(VmafCommandLine, ArgumentsReadBackAsTheSameRequest) {
    const VmafRequest requests[] = {
        scoreRequest("/a b/o.mov", "/c.mov", 1280, 720, "vmaf_4k_v0.6.1", 6, "/l.json", 0.0, 4),
        scoreRequest("/o.mov", "/c.mov", 1920, 1012, "vmaf_v0.6.1", 4, "/l.json", 12.5, 1),
        rangesRequest("/o.mov", "/c.mov", 1920, 1080, "vmaf_v0.6.1", 8, "/l.json", {{0, 12}, {100, 113}}),
    };
    for (const VmafRequest& r : requests) {
        auto args = commandLineArguments(r);
        auto back = parseCommandLine(args);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->reference, r.reference);
        EXPECT_EQ(back->distorted, r.distorted);
        EXPECT_EQ(back->width, r.width);
        EXPECT_EQ(back->height, r.height);
        EXPECT_EQ(back->model, r.model);
        EXPECT_EQ(back->log, r.log);
        EXPECT_EQ(back->threads, r.threads);
        EXPECT_EQ(back->subsample, r.subsample);
        EXPECT_EQ(back->start, r.start);
        // Compared through selection() because a request may carry ranges instead of a select
        // expression.
        EXPECT_EQ(back->selection(), r.selection());
    }
    // The start goes just before the sample, as shortest text; zero stays 0.0.
    auto zero = commandLineArguments(requests[0]);
    auto at = std::find(zero.begin(), zero.end(), "--start");
    ASSERT_NE(at, zero.end());
    EXPECT_EQ(*(at + 1), "0.0");
    auto later = commandLineArguments(requests[1]);
    // One microsecond before 12.5. The round trip above also needs this text to read back as
    // exactly the same double.
    EXPECT_EQ(*(std::find(later.begin(), later.end(), "--start") + 1), "12.499999");
    // Both ends of a range are included, and the sum is non-zero when a frame lies in either
    // range.
    EXPECT_EQ(requests[2].selection(), "between(n,0,12)+between(n,100,113)");
}

TEST(VmafCommandLine, RejectsBadInputWithAClearSentence) {
    // Some cases repeat an option base() already has, such as --size; the error must then be about
    // the appended value.
    auto with = [](std::vector<std::string> extra) {
        auto args = base();
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // Removes the option together with its value. The option must be one that base() contains,
    // since the search result is used unchecked.
    auto without = [](const std::string& option) {
        auto args = base();
        auto at = std::find(args.begin(), args.end(), option);
        args.erase(at, at + 2);
        return args;
    };
    // Texts are fragments of the expected message. "0-5,5-8" counts as overlapping because both
    // ranges include frame 5, and "0x10" is width 0 by height 10, not a hexadecimal number.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {with({"--frobnicate", "1"}), "Unknown option \u201C--frobnicate\u201D"},
        {with({"--threads"}), "--threads needs a value"},
        {with({"--threads", "0"}), "--threads is not a whole number from 1"},
        {with({"--subsample", "2.5"}), "--subsample is not a whole number"},
        {with({"--start", "-1"}), "not a number of seconds"},
        {with({"--start", "nan"}), "not a number of seconds"},
        {with({"--size", "1920"}), "not of the form WxH"},
        {with({"--size", "0x10"}), "--size is not a whole number from 1"},
        {with({"--ranges", "5-3"}), "ends before it begins"},
        {with({"--ranges", "0-5,5-8"}), "overlap or are not ascending"},
        {with({"--ranges", "0-5,"}), "is not a range"},
        {with({"--ranges", "a-b"}), "not a range of frame numbers"},
        {with({"--select", "eq(n,1)", "--ranges", "0-2"}), "either --select or --ranges"},
        {with({"--model", "vmaf_v0.6.2"}), "Unknown VMAF model \u201Cvmaf_v0.6.2\u201D"},
        {without("--reference"), "--reference is missing"},
        {without("--log"), "--log is missing"},
    };
    for (auto& [args, text] : cases) {
        try {
            parseCommandLine(args);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(parseCommandLine(with({"--help"})));
}

TEST(VmafCommandLine, DefaultThreadsFollowTheCoreCount) {
    // Up to four cores all are used; beyond that half of them, held between 4 and 8. So 7 cores
    // give 4 rather than 3, and 64 give 8.
    const std::pair<unsigned, int> cases[] = {{1, 1}, {2, 2}, {4, 4}, {7, 4}, {8, 4}, {10, 5}, {16, 8}, {64, 8}};
    for (auto [cores, threads] : cases) EXPECT_EQ(defaultThreadCount(cores), threads) << cores;
}

} // namespace
