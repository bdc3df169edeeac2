// Access, fetches by identifier and the fact readers over a small library.
#include "library/PhotoLibraryService.h"

#include "LibraryFixtures.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::test;

TEST(PhotoLibraryService, ShortKeyIsTheLowerCasedStartOfTheIdentifier) {
    struct Case {
        const char* identifier;
        const char* key;
    };
    const Case cases[] = {{"3F2A9C1E-0000-4000-8000-000000000001/L0/001", "3f2a9c1e"}, {"AB", "ab"}, {"", ""}, {"/L0/001", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(PhotoLibraryService::shortKey(c.identifier), c.key);
    }
}
