// Texts from a disc as file names: nothing that makes a folder, a hidden
// file or a name the file system refuses, and no character cut in two.
#include "tools/tunavox/RenderOutputChoice.h"
#include "tools/tunavox/TrackFileNames.h"

#include <gtest/gtest.h>

namespace tunavox::tool {
namespace {

// Whether the text is whole UTF-8: no sequence cut short at its end.
bool EndsOnACharacter(const std::string& text) {
    std::size_t at = text.size();
    std::size_t continuation = 0;
    while (at > 0 && (static_cast<unsigned char>(text[at - 1]) & 0xc0) == 0x80) --at, ++continuation;
    if (at == 0) return continuation == 0;
    const auto lead = static_cast<unsigned char>(text[at - 1]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    return continuation == length - 1;
}

TEST(TrackFileNames, TextsBecomeSafeNames) {
    struct Case {
        std::string text;
        std::string name;
    };
    const Case cases[] = {
        {"AC/DC", "AC-DC"},
        {"..", "_"},
        {".hidden", "hidden"},
        {" . .x", "x"},
        {std::string("a\tb\x7f"
                     "c\x01",
                     6),
         "a b c "},
        {"Motörhead", "Motörhead"},
        {"", "_"},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.text), c.name) << c.text;
}

// A long name is cut to 255 bytes or fewer where a character begins, and
// keeps its extension.
TEST(TrackFileNames, ALongNameIsCutOnACharacterAndKeepsItsExtension) {
    for (const std::string& character : {std::string("a"), std::string("é"), std::string("音"), std::string("🎵")}) {
        std::string text;
        while (text.size() < 400) text += character;
        for (const std::string& extension : {std::string(""), std::string(".flac")}) {
            const std::string name = SafeFileName(text + extension);
            EXPECT_LE(name.size(), kLongestFileName) << character;
            EXPECT_GT(name.size(), kLongestFileName - 4) << character;
            EXPECT_TRUE(name.ends_with(extension)) << name;
            EXPECT_TRUE(EndsOnACharacter(name.substr(0, name.size() - extension.size()))) << character;
        }
    }
}

TEST(TrackFileNames, PatternsFillInTheTracksFields) {
    const TrackNameFields fields{.number = 7, .title = "Hey/You", .artist = ".Band", .album = "Wall"};
    struct Case {
        std::string pattern;
        std::string path;
    };
    const Case cases[] = {
        {"{number:02} {title}.flac", "07 Hey-You.flac"},
        {"{number}-{number:03}.wav", "7-007.wav"},
        {"{artist}/{album}/{title}.flac", "Band/Wall/Hey-You.flac"},
        {"./{album}//{number}.flac", "Wall/7.flac"},
    };
    for (const Case& c : cases) {
        const auto path = TrackFileName(c.pattern, fields);
        ASSERT_EQ(path.index(), 0u) << c.pattern << ": " << std::get<1>(path);
        EXPECT_EQ(std::get<0>(path).string(), c.path);
    }
}

// What --output (and --split) make of the render: one file, or track files
// in a folder under a pattern.
TEST(TrackFileNames, OutputChoosesOneFileOrTrackFiles) {
    using Form = OutputChoice::Form;
    struct Case {
        std::string output;
        bool split;
        Form form;
        std::string folder;
        std::string pattern;
    };
    const Case cases[] = {
        {"-", false, Form::WholeFile, "", ""},
        {"disc.flac", false, Form::WholeFile, "", ""},
        {"out/disc.wav", false, Form::WholeFile, "", ""},
        {"out/", false, Form::TrackFiles, "out/", kDefaultTrackPattern},
        {"/", false, Form::TrackFiles, "/", kDefaultTrackPattern},
        {"{number}.flac", false, Form::TrackFiles, ".", "{number}.flac"},
        {"a/b/{album}/{number}.flac", false, Form::TrackFiles, "a/b/", "{album}/{number}.flac"},
        {"a/disc.flac", true, Form::TrackFiles, "a", "disc {number:02}.flac"},
        {"disc.wav", true, Form::TrackFiles, ".", "disc {number:02}.wav"},
    };
    for (const Case& c : cases) {
        const OutputChoice choice = ChooseOutput(c.output, c.split);
        EXPECT_EQ(choice.form, c.form) << c.output;
        EXPECT_EQ(choice.folder.string(), c.folder) << c.output;
        EXPECT_EQ(choice.pattern, c.pattern) << c.output;
    }
}

}  // namespace
}  // namespace tunavox::tool
