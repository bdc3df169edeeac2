/*
 * Writes optional dates as UTC text in a JSON object and reads them back, telling a date that is
 * not there from one that is malformed.
 */
#include "runtime/JsonDates.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

TEST(JsonDates, OptionalIsoDatesRoundTripAndRejectBadText) {
    Json j = Json::object();
    // An empty date writes no key at all, not a null.
    json::putIsoDate(j, "absent", std::nullopt);
    json::putIsoDate(j, "when", fromUtc(2026, 12, 12, 9, 30));
    EXPECT_EQ(dumpJson(j), R"({"when":"2026-12-12T09:30:00Z"})");
    EXPECT_EQ(json::optionalIsoDate(j, "when"), fromUtc(2026, 12, 12, 9, 30));
    EXPECT_EQ(json::optionalIsoDate(j, "absent"), std::nullopt);
    // A null reads like a missing key, while text that is no date, or a number, throws.
    EXPECT_EQ(json::optionalIsoDate(Json{{"when", nullptr}}, "when"), std::nullopt);
    EXPECT_THROW(json::optionalIsoDate(Json{{"when", "yesterday"}}, "when"), JsonFormatError);
    EXPECT_THROW(json::optionalIsoDate(Json{{"when", 12}}, "when"), JsonFormatError);
}
