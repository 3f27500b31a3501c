// The library's identity as the system and version tools see it, per build.
#include "frame/base/BuildProfile.h"
#include "frame/entries/Resident.h"
#include "frame/entries/VersionTag.h"
#include "support/LoadedLibrary.h"

#include <cstring>
#include <string>

namespace {

// Compares the resident tag, the version string and the base of a created library with the values
// expected of the build under test. Expected picks the row of kExpected that matches kBuildKind,
// and the tests take the revision, strings, flags and base priority from it. The library name and
// version 52 are the same for all rows and stand in the tests themselves. Only the last test
// creates a library.
struct ExpectedIdentity {
    BuildKind kind;
    UWORD revision;
    const char* idString;
    const char* versionString;
    BYTE priority;
    UBYTE residentFlags;
};

const ExpectedIdentity kExpected[] = {
    {BuildKind::Os4, 7, "tunavox.library 52.7 (23.7.2012)\r\n", "$VER: tunavox.library 52.7 (23.7.2012)", 0, 0xA0},
    {BuildKind::MorphOs527, 7, "tunavox.library 52.7 (6.1.2014)", "$VER: tunavox.library 52.7 (6.1.2014)", -5, 0xC8},
    {BuildKind::MorphOs526, 6, "tunavox.library 52.6 (23.12.2011)", "$VER: tunavox.library 52.6 (23.12.2011)", -5,
     0xC8},
};

// A build kind without a row gets the first one, that of Os4, so a new kind needs its own row in
// kExpected.
const ExpectedIdentity& Expected() {
    for (const auto& expected : kExpected) {
        if (expected.kind == kBuildKind) return expected;
    }
    return kExpected[0];
}

TEST(Identity, ResidentTagMarksTheFile) {
    EXPECT_EQ(lib_res.rt_MatchWord, RTC_MATCHWORD);
    EXPECT_EQ(lib_res.rt_MatchTag, &lib_res);
    // The search for resident tags goes on at rt_EndSkip, here directly behind this tag.
    EXPECT_EQ(lib_res.rt_EndSkip, &lib_res + 1);
    EXPECT_EQ(lib_res.rt_Flags, Expected().residentFlags);
    EXPECT_EQ(lib_res.rt_Version, 52);
    EXPECT_EQ(lib_res.rt_Type, NT_LIBRARY);
    // The tag's priority is 0 in all builds; the priority that differs by build, -5 on MorphOS, is
    // the one in the created base.
    EXPECT_EQ(lib_res.rt_Pri, 0);
    EXPECT_STREQ(lib_res.rt_Name, "tunavox.library");
    EXPECT_STREQ(lib_res.rt_IdString, Expected().idString);
    if (kProfile.platform == Platform::MorphOs) {
        EXPECT_EQ(lib_res.rt_Revision, Expected().revision);
        EXPECT_EQ(lib_res.rt_Tags, nullptr);
    }
}

TEST(Identity, VersionStringStandsBetweenZeroBytes) {
    // The zero bytes are built by count, because a "\0" literal would convert to an empty string.
    const std::string expected = std::string(1, '\0') + Expected().versionString + std::string(1, '\0');
    ASSERT_EQ(verstag.size(), expected.size());
    // memcmp is needed because a string comparison would stop at the leading zero byte. The size
    // assertion before it keeps the read within both buffers.
    EXPECT_EQ(std::memcmp(verstag.data(), expected.data(), expected.size()), 0);
}

TEST(Identity, CreatedBaseCarriesTheIdentity) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    const Library& node = *library.Base();
    EXPECT_STREQ(node.lib_Node.ln_Name, "tunavox.library");
    EXPECT_EQ(node.lib_Node.ln_Type, NT_LIBRARY);
    EXPECT_EQ(node.lib_Node.ln_Pri, Expected().priority);
    EXPECT_EQ(node.lib_Version, 52);
    EXPECT_EQ(node.lib_Revision, Expected().revision);
    EXPECT_STREQ(static_cast<const char*>(node.lib_IdString), Expected().idString);
    // Compares with the full mask, so one of the two flags alone does not pass.
    EXPECT_EQ(node.lib_Flags & (LIBF_SUMUSED | LIBF_CHANGED), LIBF_SUMUSED | LIBF_CHANGED);
    EXPECT_EQ(node.lib_OpenCnt, 1);
}

}  // namespace
