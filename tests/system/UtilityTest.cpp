// Tag lists and utility.library's interface.
#include "TagData.h"

#include "system/exec/ExecInterface.h"
#include "system/utility/UtilityInterface.h"

#include <gtest/gtest.h>

#include <vector>

using tunavox::test::TagData;

namespace {

// Tag ids sit above TAG_USER so that the walk cannot take them for control tags such as TAG_END,
// TAG_IGNORE, TAG_MORE or TAG_SKIP.
constexpr Tag kFirst = TAG_USER + 1;
constexpr Tag kSecond = TAG_USER + 2;
constexpr Tag kThird = TAG_USER + 3;

// kFirst 1, an ignored item, a skipped kSecond, then on through TAG_MORE to
// kSecond 2 and kThird 3.
struct ChainedTags {
    TagItem more[3] = {{kSecond, 2}, {kThird, 3}, {TAG_END, 0}};
    // TAG_SKIP 1 passes over itself and the next item, so 77 must not be seen. The TAG_MORE
    // pointer leads into this very object; a copied ChainedTags would still chain to the source's
    // items.
    TagItem head[5] = {{kFirst, 1}, {TAG_IGNORE, 99}, {TAG_SKIP, 1}, {kSecond, 77}, {TAG_MORE, TagData(more)}};
};

TEST(TagLists, NextTagItemVisitsOnlyTheItemsToActOn) {
    ChainedTags tags;
    // NextTagItem moves this cursor, so the list itself stays const.
    const TagItem* cursor = tags.head;
    std::vector<std::uintptr_t> seen;
    while (const TagItem* item = utility::NextTagItem(&cursor)) seen.push_back(item->ti_Data);
    EXPECT_EQ(seen, (std::vector<std::uintptr_t>{1, 2, 3}));
    // A walk that has ended stays ended when asked again.
    EXPECT_EQ(utility::NextTagItem(&cursor), nullptr);
}

TEST(TagLists, FindTagItemAndGetTagDataFollowTheChain) {
    ChainedTags tags;
    // Comparing addresses shows that the chained item was found and not the skipped 77.
    EXPECT_EQ(utility::FindTagItem(kSecond, tags.head), &tags.more[0]);
    EXPECT_EQ(utility::GetTagData(kThird, 0, tags.head), 3u);
    EXPECT_EQ(utility::GetTagData(TAG_USER + 9, 42, tags.head), 42u);
    // A null list counts as empty: nothing is found, and GetTagData returns its default.
    EXPECT_EQ(utility::FindTagItem(kFirst, nullptr), nullptr);
    EXPECT_EQ(utility::GetTagData(kFirst, 7, nullptr), 7u);
}

TEST(UtilityLibrary, MainInterfaceReachesTheSameFunctions) {
    Library* library = exec::OpenLibrary("utility.library", 52);
    ASSERT_NE(library, nullptr);
    auto* utility = reinterpret_cast<UtilityIFace*>(exec::GetInterface(library, "main", 1, nullptr));
    ASSERT_NE(utility, nullptr);

    UBYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Clears bytes 2 to 5; the neighbours on both sides would show an overrun.
    utility->ClearMem(utility, bytes + 2, 4);
    EXPECT_EQ(std::vector<UBYTE>(bytes, bytes + 8), (std::vector<UBYTE>{1, 2, 0, 0, 0, 0, 7, 8}));
    ChainedTags tags;
    EXPECT_EQ(utility->FindTagItem(utility, kThird, tags.head), &tags.more[1]);
    EXPECT_EQ(utility->GetTagData(utility, kFirst, 0, tags.head), 1u);

    // The interface came from the library, so it is dropped before the library is closed.
    exec::DropInterface(reinterpret_cast<Interface*>(utility));
    exec::CloseLibrary(library);
}

}  // namespace
