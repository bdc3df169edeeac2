// The access record's one default: deleting goes to the library's own deletion.
#include "library/browse/PhotoLibraryAccess.h"

#include "AssetRows.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::test;

using PhotoLibraryAccessTest = RowLibraryTest;

TEST_F(PhotoLibraryAccessTest, DeletingByDefaultMovesToRecentlyDeleted) {
    const auto id = rows->add({});
    PhotoLibraryAccess access;
    ASSERT_TRUE(access.deleteAssets);
    access.deleteAssets({id});
    EXPECT_TRUE(fetch(id).isTrashed());
    EXPECT_EQ(librarySentence(PhotoLibraryError::Kind::assetNotFound, [&] { access.deleteAssets({"gone/L0/001"}); }),
              "Asset gone/L0/001 not found in the library");
}
