// The CD-Text of images: packs made from a sheet's text lines, CD-Text files
// in their three forms, and the image drive's READ TOC format 5 reply.
#include "CdTextReply.h"
#include "DriveTestSupport.h"

#include "system/devices/drive/CdTextPacks.h"
#include "system/devices/drive/ImageError.h"
#include "system/devices/drive/ImageLoader.h"
#include "system/devices/drive/MmcDrive.h"
#include "system/devices/drive/SubchannelCrc.h"
#include "tools/discmaker/DiscMaker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using drivetest::TempDirectory;

// The example of a CD-Text made from a CUE sheet with CATALOG, TITLE,
// PERFORMER, SONGWRITER and ISRC lines, as published with libburn, whose
// CRCs were checked apart from this code.
const char* const kPublishedPacks[] = {
    "80 00 00 00 4a 6f 79 66 75 6c 20 4e 69 67 68 74 f0 f7", "80 00 01 0c 73 00 53 6f 6e 67 20 6f 66 20 4a 6f 43 1c",
    "80 01 02 0a 79 00 48 75 6d 70 74 79 20 44 75 6d 43 f9", "80 02 03 0a 70 74 79 00 4d 65 65 20 4f 77 77 77 24 72",
    "80 03 04 08 77 00 00 00 00 00 00 00 00 00 00 00 6e af", "81 00 05 00 00 46 65 6c 69 78 20 61 6e 64 20 54 4d 51",
    "81 01 06 0b 68 65 20 50 75 72 72 73 00 43 61 74 a7 40", "81 02 07 03 77 61 6c 6b 20 42 65 61 75 74 69 65 59 80",
    "81 02 08 0f 73 00 4d 69 61 20 4b 69 74 74 65 6e 30 c9", "81 03 09 0a 00 00 00 00 00 00 00 00 00 00 00 00 ad 19",
    "82 00 0a 00 00 46 72 69 65 64 72 69 63 68 20 53 70 8f", "82 01 0b 0b 63 68 69 6c 6c 65 72 00 4d 6f 74 68 33 43",
    "82 02 0c 04 65 72 20 47 6f 6f 73 65 00 4d 69 61 d6 f5", "82 03 0d 03 20 4b 69 74 74 65 6e 00 00 00 00 00 f5 83",
    "8e 00 0e 00 31 32 33 34 35 36 37 38 39 30 31 32 92 3e", "8e 00 0f 0c 33 00 58 59 42 4c 47 31 31 30 31 32 c0 2b",
    "8e 01 10 0a 33 34 00 58 59 42 4c 47 31 31 30 30 bb b3", "8e 02 11 09 30 30 35 00 58 59 42 4c 47 31 31 30 f3 bf",
    "8e 03 12 08 30 30 30 36 00 00 00 00 00 00 00 00 5b 5c", "8f 00 13 00 00 01 03 00 05 05 04 00 00 00 00 00 9b fe",
    "8f 01 14 00 00 00 00 00 00 00 05 03 15 00 00 00 11 0b", "8f 02 15 00 00 00 00 00 09 00 00 00 00 00 00 00 da 77",
};

// Reads the hex text above into the 22 * 18 = 396 bytes that the tests in this suite compare
// against. A pack is 18 bytes: type, track, sequence number, block and character position, then
// twelve bytes of payload and a two-byte CRC.
Bytes PublishedPacks() {
    Bytes bytes;
    for (const char* pack : kPublishedPacks) {
        std::istringstream hex(pack);
        // The value is an unsigned and not a byte, because extracting into a std::uint8_t would
        // read one character instead of a hex number. The loop ends when the pack's text runs out
        // and the extraction fails.
        for (unsigned value; hex >> std::hex >> value;) bytes.push_back(std::uint8_t(value));
    }
    return bytes;
}

// The track starts lie one second apart, 0, 75 and 150 frames, so the sheet needs the three
// seconds of audio that SheetWith writes. Changing any text here changes packs, sizes and CRCs in
// kPublishedPacks too.
const char* const kPublishedSheetText = R"(CATALOG 1234567890123
TITLE "Joyful Nights"
FILE "audio.bin" BINARY
  TRACK 01 AUDIO
    TITLE "Song of Joy"
    PERFORMER "Felix and The Purrs"
    SONGWRITER "Friedrich Schiller"
    ISRC XYBLG1101234
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Humpty Dumpty"
    PERFORMER "Catwalk Beauties"
    SONGWRITER "Mother Goose"
    ISRC XYBLG1100005
    INDEX 01 00:01:00
  TRACK 03 AUDIO
    TITLE "Mee Owwww"
    PERFORMER "Mia Kitten"
    SONGWRITER "Mia Kitten"
    ISRC XYBLG1100006
    INDEX 01 00:02:00
)";

// Binary mode keeps line ends and bytes as given on every platform. The stream is a temporary, so
// the file is flushed and closed when the statement ends and can be loaded straight after.
void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A sheet of three one-second audio tracks with the given text and lines.
std::filesystem::path SheetWith(const TempDirectory& folder, const std::string& text) {
    // The vector is zero-filled, so the audio is 225 frames of silence. The name must match the
    // FILE line of the sheets passed in; a second call in the same folder overwrites both files.
    Write(folder / "audio.bin", Bytes(3 * 75 * drive::kFrameBytes));
    Write(folder / "disc.cue", text);
    return folder / "disc.cue";
}

TEST(CdText, CrcIsTheInvertedCrc16OfTheSubchannel) {
    const std::string check = "123456789";
    // The plain CRC-16 with polynomial 0x1021 and a start value of 0 gives 0x31C3 for these nine
    // digits; with all bits inverted that is 0xCE3C.
    EXPECT_EQ(drive::SubchannelCrc({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCE3C);
}

TEST(CdText, SheetLinesMakeThePublishedPacks) {
    TempDirectory folder;
    const drive::DiscImage disc = drive::LoadDiscImage(SheetWith(folder, kPublishedSheetText));
    // Comparing the whole vector also covers the sequence numbers, the character positions, the
    // CRCs and the three closing size packs, not just the text.
    EXPECT_EQ(disc.CdTextPacks(), PublishedPacks());
}

TEST(CdText, SheetTextInUtf8BecomesIso8859AndNoTextMakesNoPacks) {
    TempDirectory folder;
    // The title is "José €" in UTF-8. The two bytes C3 A9 become the single byte E9, while the
    // euro sign, E2 82 AC, has no place in ISO 8859-1 and becomes a question mark.
    const drive::DiscImage accented = drive::LoadDiscImage(SheetWith(folder,
                                                                     "TITLE \"Jos\xC3\xA9 \xE2\x82\xAC\"\n"
                                                                     "FILE \"audio.bin\" BINARY\n"
                                                                     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
    const Bytes& packs = accented.CdTextPacks();
    // One full pack must be there before iterators into it are formed below.
    ASSERT_GE(packs.size(), 18u);
    // The payload starts after the four header bytes. The length of 7 is given because the
    // terminating NUL is part of what is compared, and a plain C string would stop before it.
    EXPECT_EQ(std::string(packs.begin() + 4, packs.begin() + 11), std::string("Jos\xE9 ?\0", 7));

    const drive::DiscImage plain =
        drive::LoadDiscImage(SheetWith(folder, "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
    // A sheet with no text lines must give no packs at all, not even size packs.
    EXPECT_TRUE(plain.CdTextPacks().empty());
}

TEST(CdText, CdrdaoTextBlocksMakeThePublishedPacks) {
    const drive::DiscImage disc = drive::LoadDiscImage(drivetest::DiscsDir() / "tunavox/joyful-nights.toc");
    // The same 396 bytes are expected as from the CUE sheet, so the packs may depend on the text
    // alone and not on which kind of sheet carried it.
    EXPECT_EQ(disc.CdTextPacks(), PublishedPacks());
}

// Blocks in two languages, an octal escape and a genre given as bytes.
TEST(CdText, CdrdaoLanguagesEscapesAndBinaryItems) {
    TempDirectory folder;
    // The raw string hands the backslash to the parser untouched: octal 351 is 3 * 64 + 5 * 8 + 1
    // = 233, or 0xE9. The map gives one language by name and the other by number, and the only
    // track is silence, so no audio file is needed.
    Write(folder / "disc.toc", std::string(R"(CD_DA
CD_TEXT {
  LANGUAGE_MAP { 0 : EN 1:15 }
  LANGUAGE 0 { TITLE "Jos\351" GENRE { 0, 5, 0 } }
  LANGUAGE 1 { ENCODING_ISO_8859_1 TITLE "Titre" }
}
TRACK AUDIO
CD_TEXT { LANGUAGE 0 { TITLE "Un" } LANGUAGE 1 { TITLE "One" } }
SILENCE 0:4:0
)"));
    const Bytes packs = drive::LoadDiscImage(folder / "disc.toc").CdTextPacks();
    ASSERT_EQ(packs.size() % 18, 0u);
    std::vector<Bytes> titles(2), genres(2), sizes(2);
    // Sorts the payloads by block and pack type, joining those of one kind in the order they come,
    // so that text running over several packs can be read as one piece.
    for (std::size_t at = 0; at < packs.size(); at += 18) {
        const Bytes pack(packs.begin() + std::ptrdiff_t(at), packs.begin() + std::ptrdiff_t(at + 18));
        // Byte 3 holds the block number in bits 4 to 6 and the character position in the low four
        // bits. A value of 0x1A is block 1, position 10; the mask drops the top bit, which marks
        // double-byte text.
        const std::size_t block = (pack[3] >> 4) & 7;
        // Guards the two-element vectors indexed just below.
        ASSERT_LT(block, 2u);
        // 0x80 is a title pack, 0x87 a genre and 0x8F a size pack. The sheet gives nothing else,
        // so another type leaves the pointer null and fails the test.
        Bytes* into = pack[0] == 0x80   ? &titles[block]
                      : pack[0] == 0x87 ? &genres[block]
                      : pack[0] == 0x8F ? &sizes[block]
                                        : nullptr;
        ASSERT_NE(into, nullptr) << "pack type " << int(pack[0]);
        // Copies the twelve payload bytes, leaving out the four of the header and the two of the
        // CRC.
        into->insert(into->end(), pack.begin() + 4, pack.begin() + 16);
    }
    // The disc's title comes first, then the track's, each ended by a NUL. Just the start is
    // compared, as the last pack of a kind is filled up with zeros.
    EXPECT_EQ(std::string(titles[0].begin(), titles[0].begin() + 8), std::string("Jos\xE9\0Un\0", 8));
    EXPECT_EQ(std::string(titles[1].begin(), titles[1].begin() + 10), std::string("Titre\0One\0", 10));
    EXPECT_EQ(Bytes(genres[0].begin(), genres[0].begin() + 3), (Bytes{0, 5, 0}));
    // The genre was given in language 0 alone and must not spill over into the other block.
    EXPECT_TRUE(genres[1].empty());
    // Each block's size record lists the languages of both: English (9) and French (15).
    for (const Bytes& record : sizes) {
        // Three size packs of twelve bytes make one 36-byte record. The languages start at the
        // fifth payload byte of the third pack, 24 + 4 = 28, one byte for each block number.
        ASSERT_EQ(record.size(), 36u);
        EXPECT_EQ(record[28], 9);
        EXPECT_EQ(record[29], 15);
    }
}

// The disc maker's CD-Text file holds the packs the image drive makes from
// the same sheet's lines.
TEST(CdText, DiscMakerWritesTheFileOfItsLines) {
    TempDirectory folder;
    discmaker::DiscRecipe recipe = discmaker::DemoDiscRecipe();
    // The demo's titles are what counts here, not its tunes.
    for (discmaker::TrackRecipe& track : recipe.tracks) track.signal.kind = discmaker::SignalKind::Silence;
    // The catalog number and the ISRC add packs of type 0x8E, so the comparison covers codes as
    // well as titles.
    recipe.catalog = "1234567890123";
    recipe.tracks[0].isrc = "XYBLG1101234";
    const auto lines = discmaker::MakeDisc(recipe, folder / "lines.cue");
    // The one difference between the two discs, apart from their names. Both are made in the same
    // folder, so the sheets need names of their own.
    recipe.cdTextFile = true;
    const auto file = discmaker::MakeDisc(recipe, folder / "file.cue");
    const Bytes fromLines = drive::LoadDiscImage(lines.cueSheet).CdTextPacks();
    // Without this check, two discs that both lost their text would compare equal and pass.
    EXPECT_FALSE(fromLines.empty()) << "the demo disc carries titles";
    EXPECT_EQ(drive::LoadDiscImage(file.cueSheet).CdTextPacks(), fromLines);
}

// A CD-Text file in each of its three forms gives the same packs; a file
// in none of them is refused with the reason.
struct CdTextFileCase {
    // The bytes before and after are put around the published packs to build the file. The refusal
    // is a part of the expected message, not the whole of it.
    const char* name;
    Bytes before;
    Bytes after;
    const char* refusal;  // null when the file is taken
};

// Lets GoogleTest print a case by its name rather than as a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const CdTextFileCase& file) { return out << file.name; }

class CdTextFiles : public ::testing::TestWithParam<CdTextFileCase> {};

TEST_P(CdTextFiles, AreTakenInTheirThreeFormsOnly) {
    TempDirectory folder;
    Bytes file = GetParam().before;
    const Bytes packs = PublishedPacks();
    file.insert(file.end(), packs.begin(), packs.end());
    file.insert(file.end(), GetParam().after.begin(), GetParam().after.end());
    Write(folder / "text.cdt", file);
    // The file name must be the one written above. The CDTEXTFILE line goes in front because it
    // belongs to the disc and has to come before the first TRACK.
    const auto sheet = SheetWith(folder, std::string("CDTEXTFILE \"text.cdt\"\n") + kPublishedSheetText);
    if (GetParam().refusal == nullptr) {
        EXPECT_EQ(drive::LoadDiscImage(sheet).CdTextPacks(), packs);
        return;
    }
    // The message matters as well as the type, so the error is caught by hand. An exception of
    // another type is not caught here and fails the test through GoogleTest.
    try {
        drive::LoadDiscImage(sheet);
        ADD_FAILURE() << "the file was taken";
    } catch (const drive::ImageError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().refusal), std::string::npos) << error.what();
    }
}

// The length field counts what follows it: two more header bytes and 396 bytes of packs, 398 in
// all. That is 0x018E, so the header's first two bytes are 01 and 8E.
constexpr unsigned kHeaderLength = 22 * 18 + 2;

// The accepted files are 396 bytes bare, 400 with the header and 397 with one zero behind. Of the
// refused ones, the first has a header saying 18 where 398 is right, the second ends in a 7, and
// the third has two extra bytes, 396 + 2 = 398, which fits no form.
INSTANTIATE_TEST_SUITE_P(
    Forms, CdTextFiles,
    ::testing::Values(CdTextFileCase{"Packs", {}, {}, nullptr},
                      CdTextFileCase{"Header",
                                     {std::uint8_t(kHeaderLength >> 8), std::uint8_t(kHeaderLength & 0xFF), 0, 0},
                                     {},
                                     nullptr},
                      CdTextFileCase{"TrailingZero", {}, {0}, nullptr},
                      CdTextFileCase{"HeaderOfAnotherLength", {0, 18, 0, 0}, {}, "the header's length"},
                      CdTextFileCase{"TrailingByteNotZero", {}, {7}, "not zero"},
                      CdTextFileCase{"NoForm", {}, {0, 0}, "the size is 398 bytes"}),
    [](const auto& file) { return std::string(file.param.name); });

// READ TOC format 5, asked for in two steps as programs do: the header's
// length first, then the whole reply.
TEST(CdText, ImageDriveAnswersReadTocFormatFive) {
    TempDirectory folder;
    drive::MmcDrive drive;
    drive.InsertDisc(
        std::make_shared<const drive::DiscImage>(drive::LoadDiscImage(SheetWith(folder, kPublishedSheetText))));
    // With room for four bytes the drive cuts its reply to the header, yet the length in it must
    // describe the full reply. Programs size their second request from that number.
    const Bytes header = drivetest::ReadTocFormat5(drive, 4);
    ASSERT_EQ(header.size(), 4u);
    EXPECT_EQ(std::uint16_t(header[0] << 8 | header[1]), 22 * 18 + 2) << "the length of the bytes after it";
    // Asks for the length plus the two bytes of the length field itself: 398 + 2 = 400. The packs
    // then start after the four header bytes.
    const Bytes whole = drivetest::ReadCdTextReply(drive);
    EXPECT_EQ(Bytes(whole.begin() + 4, whole.end()), PublishedPacks());
}

}  // namespace
