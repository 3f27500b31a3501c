// The CD-Text decoder: two published examples whose CRCs were checked by
// two other implementations, the reference .cdt file against what cd-info
// prints for it, the three .cdt forms and the READ TOC reply (also as the
// image drive gives it), and broken packs, each of which still gives what
// can be read.
#include "devices/drive/CdTextReply.h"
#include "system/devices/drive/ImageLoader.h"
#include "system/devices/drive/MmcCommands.h"
#include "system/devices/drive/MmcDrive.h"
#include "system/devices/drive/SubchannelCrc.h"
#include "tools/tunavox/CdText.h"
#include "tools/tunavox/CdTextPacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tunavox::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads whitespace-separated hex numbers until one fails to parse, so the double spaces between
// packs do not matter. The literals joined by the compiler each need a space at the seam, or two
// bytes would run together into one number, of which the cast keeps only the low byte.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    std::istringstream in(hex);
    for (unsigned value = 0; in >> std::hex >> value;) bytes.push_back(std::uint8_t(value));
    return bytes;
}

// The 22 packs of libburn's "CDRWIN cue sheet files" example.
const Bytes kJoyfulNights = FromHex(
    "80 00 00 00 4a 6f 79 66 75 6c 20 4e 69 67 68 74 f0 f7  80 00 01 0c 73 00 53 6f 6e 67 20 6f 66 20 4a 6f 43 1c "
    "80 01 02 0a 79 00 48 75 6d 70 74 79 20 44 75 6d 43 f9  80 02 03 0a 70 74 79 00 4d 65 65 20 4f 77 77 77 24 72 "
    "80 03 04 08 77 00 00 00 00 00 00 00 00 00 00 00 6e af  81 00 05 00 00 46 65 6c 69 78 20 61 6e 64 20 54 4d 51 "
    "81 01 06 0b 68 65 20 50 75 72 72 73 00 43 61 74 a7 40  81 02 07 03 77 61 6c 6b 20 42 65 61 75 74 69 65 59 80 "
    "81 02 08 0f 73 00 4d 69 61 20 4b 69 74 74 65 6e 30 c9  81 03 09 0a 00 00 00 00 00 00 00 00 00 00 00 00 ad 19 "
    "82 00 0a 00 00 46 72 69 65 64 72 69 63 68 20 53 70 8f  82 01 0b 0b 63 68 69 6c 6c 65 72 00 4d 6f 74 68 33 43 "
    "82 02 0c 04 65 72 20 47 6f 6f 73 65 00 4d 69 61 d6 f5  82 03 0d 03 20 4b 69 74 74 65 6e 00 00 00 00 00 f5 83 "
    "8e 00 0e 00 31 32 33 34 35 36 37 38 39 30 31 32 92 3e  8e 00 0f 0c 33 00 58 59 42 4c 47 31 31 30 31 32 c0 2b "
    "8e 01 10 0a 33 34 00 58 59 42 4c 47 31 31 30 30 bb b3  8e 02 11 09 30 30 35 00 58 59 42 4c 47 31 31 30 f3 bf "
    "8e 03 12 08 30 30 30 36 00 00 00 00 00 00 00 00 5b 5c  8f 00 13 00 00 01 03 00 05 05 04 00 00 00 00 00 9b fe "
    "8f 01 14 00 00 00 00 00 00 00 05 03 15 00 00 00 11 0b  8f 02 15 00 00 00 00 00 09 00 00 00 00 00 00 00 da 77");

// The ten packs of the Sony example (TOC packs and size information).
const Bytes kSonyPacks = FromHex(
    "88 00 23 00 01 0e 00 3f 02 12 00 00 00 00 00 00 12 00  88 01 24 00 00 02 00 04 0b 19 08 02 32 0b 2f 3e 67 2d "
    "88 0d 27 00 35 18 19 39 03 19 00 00 00 00 00 00 ea af  8f 00 2a 00 01 01 03 00 06 05 04 05 07 06 01 02 48 65 "
    "8f 01 2b 00 00 00 00 00 00 00 06 03 2c 00 00 00 c0 20  89 01 28 00 01 04 00 00 00 00 02 29 30 02 34 3a f3 0c "
    "89 06 29 00 02 04 00 00 00 00 17 0e 19 17 1d 3c 73 92  89 07 2a 00 03 04 00 00 00 00 1c 1e 27 1c 2a 1e 72 20 "
    "89 0d 2b 00 04 04 00 00 00 00 37 0d 1a 37 1f 32 0b 62  8f 02 2c 00 00 00 00 00 09 00 00 00 00 00 00 00 11 45");

using Field = std::string CdTextEntry::*;

// One text a result must hold: block, track (0 = disc), field, value.
struct Expected {
    // Compared with the block's own number, not with its position in the result.
    unsigned block;
    unsigned track;
    Field field;
    std::string value;
};

// A missing block or track comes back as a marker in angle brackets and not as an empty string. An
// expected "" therefore also demands that the block and the track exist, and a failure prints
// which of the two was absent.
std::string TextOf(const CdText& text, const Expected& e) {
    const auto block =
        std::find_if(text.blocks.begin(), text.blocks.end(), [&](const CdTextBlock& b) { return b.number == e.block; });
    if (block == text.blocks.end()) return "<no block " + std::to_string(e.block) + ">";
    const CdTextEntry* entry = e.track == 0 ? &block->disc : block->Track(e.track);
    return entry == nullptr ? "<no track " + std::to_string(e.track) + ">" : entry->*e.field;
}

// Checks only the texts listed; further tracks or fields in the result go unnoticed, so a case
// that cares about the number of tracks has to test it separately.
void ExpectTexts(const CdText& text, const std::vector<Expected>& expected) {
    for (const Expected& e : expected)
        EXPECT_EQ(TextOf(text, e), e.value) << "block " << e.block << ", track " << e.track;
}

// Puts the notes of the disc and of its blocks into one string, so that an empty result means no
// note at all and a test can search for a part of any note. Block notes get a "block N: " prefix,
// which an expected note may include.
std::string AllNotes(const CdText& text) {
    std::string all;
    for (const auto& note : text.notes) all += note + "\n";
    for (const auto& block : text.blocks)
        for (const auto& note : block.notes) all += "block " + std::to_string(block.number) + ": " + note + "\n";
    return all;
}

// Pointers to members, so that a row of a table can name the field it checks and TextOf can read
// it with one expression.
constexpr Field kTitle = &CdTextEntry::title;
constexpr Field kPerformer = &CdTextEntry::performer;
constexpr Field kSongwriter = &CdTextEntry::songwriter;
constexpr Field kComposer = &CdTextEntry::composer;
constexpr Field kArranger = &CdTextEntry::arranger;
constexpr Field kMessage = &CdTextEntry::message;
constexpr Field kCode = &CdTextEntry::code;

// The empty disc performer and songwriter come from the packs: the first 0x81 and 0x82 packs begin
// with a zero byte, which ends the disc's text before track 1's begins. Several tests share this
// table, so that each route to the same packs must end in the same texts.
const std::vector<Expected> kJoyfulNightsTexts = {
    {0, 0, kTitle, "Joyful Nights"},
    {0, 0, kPerformer, ""},
    {0, 0, kSongwriter, ""},
    {0, 0, kCode, "1234567890123"},
    {0, 1, kTitle, "Song of Joy"},
    {0, 1, kPerformer, "Felix and The Purrs"},
    {0, 1, kSongwriter, "Friedrich Schiller"},
    {0, 1, kCode, "XYBLG1101234"},
    {0, 2, kTitle, "Humpty Dumpty"},
    {0, 2, kPerformer, "Catwalk Beauties"},
    {0, 2, kSongwriter, "Mother Goose"},
    {0, 2, kCode, "XYBLG1100005"},
    {0, 3, kTitle, "Mee Owwww"},
    {0, 3, kPerformer, "Mia Kitten"},
    {0, 3, kSongwriter, "Mia Kitten"},
    {0, 3, kCode, "XYBLG1100006"},
};

// 0xCE3C is the complement of 0x31C3, which the same polynomial gives with a zero start and no
// final inversion, so this pins the inversion too. The discs made below are sealed with this very
// function; an error in it could cancel out there, but not here.
TEST(CdTextCrc, GivesTheCheckValueOfTheQSubChannelCrc) {
    const std::string check = "123456789";
    EXPECT_EQ(drive::SubchannelCrc({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCE3C);
}

TEST(CdTextExamples, TheTwentyTwoPackExampleGivesItsTable) {
    const CdText text = DecodeCdText(kJoyfulNights);
    EXPECT_EQ(text.badPacks, 0u);
    EXPECT_EQ(AllNotes(text), "");
    ASSERT_EQ(text.blocks.size(), 1u);
    const CdTextBlock& block = text.blocks[0];
    EXPECT_EQ(block.language, 0x09);
    ASSERT_EQ(block.tracks.size(), 3u);
    ExpectTexts(text, kJoyfulNightsTexts);
    ASSERT_TRUE(block.sizeInfo);
    const CdTextSizeInfo& size = *block.sizeInfo;
    EXPECT_EQ(size.characterCode, 0x00);
    EXPECT_EQ(size.firstTrack, 1);
    EXPECT_EQ(size.lastTrack, 3);
    EXPECT_EQ(size.copyright, 0);
    // Indexed by pack type less 0x80. 5 + 5 + 4 + 5 + 3 makes the 22 packs of the example, and
    // numbering them from 0 ends at 21, the 0x15 expected as the last sequence number.
    EXPECT_EQ(size.packCounts, (std::array<std::uint8_t, 16>{5, 5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 3}));
    EXPECT_EQ(size.lastSequence, (std::array<std::uint8_t, 8>{0x15, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(size.languages, (std::array<std::uint8_t, 8>{0x09, 0, 0, 0, 0, 0, 0, 0}));
    // Compares addresses: the default block is a pointer into text.blocks, so it is usable only as
    // long as text lives.
    EXPECT_EQ(DefaultCdTextBlock(text), &block);
}

// The size record describes a whole disc, 45 packs numbered up to 0x2C, while only ten are given
// here and their numbers jump. The test therefore checks the CRCs and the record, and leaves the
// notes alone.
TEST(CdTextExamples, TheSonyPacksPassTheirCrcAndGiveTheSizeRecord) {
    const CdText text = DecodeCdText(kSonyPacks);
    EXPECT_EQ(text.badPacks, 0u);
    ASSERT_EQ(text.blocks.size(), 1u);
    ASSERT_TRUE(text.blocks[0].sizeInfo);
    const CdTextSizeInfo& size = *text.blocks[0].sizeInfo;
    EXPECT_EQ(size.characterCode, 0x01);
    EXPECT_EQ(size.firstTrack, 1);
    EXPECT_EQ(size.lastTrack, 3);
    EXPECT_EQ(size.packCounts, (std::array<std::uint8_t, 16>{6, 5, 4, 5, 7, 6, 1, 2, 0, 0, 0, 0, 0, 0, 6, 3}));
    EXPECT_EQ(size.lastSequence[0], 0x2C);
    EXPECT_EQ(size.languages[0], 0x09);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Throwing makes the test fail with the path; an empty result would look like a decoder that
    // found nothing.
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string DiscsFolder() {
    const char* dir = std::getenv("TUNAVOX_DISCS_DIR");
    // Checked before the conversion, since building a std::string from a null pointer is
    // undefined.
    if (dir == nullptr) throw std::runtime_error("TUNAVOX_DISCS_DIR is not set; run the suite through ctest");
    return dir;
}

// What `cd-info --no-header --no-device-info --cue-file` (libcdio 2.1.0)
// prints for a CUE sheet whose CDTEXTFILE names this file.
TEST(CdTextExamples, TheReferenceCdtFileGivesWhatCdInfoPrints) {
    // Whatever its folder is called, the packs in this file must decode without a bad pack and
    // without a note.
    const CdTextPacks packs = PacksOfCdtFile(ReadFile(DiscsFolder() + "/bad/truncated/cdtext.cdt"));
    ASSERT_FALSE(packs.Refused()) << packs.refusal;
    const CdText text = DecodeCdText(packs.packs);
    EXPECT_EQ(text.badPacks, 0u);
    EXPECT_EQ(AllNotes(text), "");
    ExpectTexts(text, {
                          {0, 0, kTitle, "The Voice of the Gnu"},
                          {0, 0, kPerformer, "A Gnu"},
                          {0, 0, kSongwriter, "A Gnu, too"},
                          {0, 0, kComposer, "Another Gnu"},
                          {0, 0, kMessage, "Gnu lives!"},
                          {0, 0, kArranger, "The Gnu Community"},
                          {0, 0, kCode, "0123456789876"},
                          {0, 1, kTitle, "I Will Survive"},
                          {0, 1, kPerformer, "Gnu2"},
                          {0, 1, kSongwriter, "Gnu2"},
                          {0, 1, kComposer, "His Brother"},
                          {0, 1, kMessage, "Free the Gnu!"},
                          {0, 1, kArranger, "His Brother"},
                          {0, 1, kCode, "DE-GNU-11-00001"},
                          {0, 2, kTitle, "A Forest Full of Gnus"},
                          {0, 2, kPerformer, "Those Particular Gnus"},
                          {0, 2, kSongwriter, "None in Particular"},
                          {0, 2, kComposer, "The Alpha Gnu"},
                          {0, 2, kMessage, "Isn't it beatiful?"},
                          {0, 2, kArranger, "The Guy With the Microphone"},
                          {0, 2, kCode, "DE-GNU-11-00002"},
                          {0, 3, kTitle, "Gnu Opera"},
                          {0, 3, kPerformer, "Whatwasitsname?"},
                          {0, 3, kSongwriter, "A Famous Gnu"},
                          {0, 3, kComposer, "A Not So Famous Gnu"},
                          {0, 3, kMessage, "Every Gnu Is Legal!"},
                          {0, 3, kArranger, "An Even Less Famous Gnu"},
                          {0, 3, kCode, "DE-GNU-11-00003"},
                      });
    ASSERT_EQ(text.blocks.size(), 1u);
    // Genre and disc id are fields of the block and not of a track's entry, so they are compared
    // here and not through the table.
    EXPECT_EQ(text.blocks[0].genre, "Animal Soundz");
    EXPECT_EQ(text.blocks[0].genreCode, 27);
    EXPECT_EQ(text.blocks[0].discId, "0815 42");
}

// --- The forms the packs come in -------------------------------------------

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes joined(a.size() + b.size());
    // The inner copy returns the position just after a, which is where b has to start; joined
    // already has its full size, so neither copy grows it.
    std::copy(b.begin(), b.end(), std::copy(a.begin(), a.end(), joined.begin()));
    return joined;
}

// Four bytes: a big-endian length and two zeros. The length leaves out its own two bytes but
// counts the two zeros, hence kSize + 2 for a true header: 396 bytes of packs give 398, written as
// 01 8E 00 00.
Bytes Header(std::size_t length) { return {std::uint8_t(length >> 8), std::uint8_t(length), 0, 0}; }

struct FileForm {
    // Also becomes the test's name, where googletest accepts only letters, digits and underscores.
    const char* name;
    Bytes file;
    // Forms that leave this out are read as .cdt files; the reply forms name PacksOfReadTocReply.
    std::function<CdTextPacks(std::span<const std::uint8_t>)> read = PacksOfCdtFile;
    const char* refusal = nullptr;  // a word of the refusal, when the file is refused
    const char* note = nullptr;     // a word of the note, when packs are left out
};

std::ostream& operator<<(std::ostream& out, const FileForm& form) { return out << form.name; }

class CdTextForms : public testing::TestWithParam<FileForm> {};

TEST_P(CdTextForms, GiveTheSamePacksOrAreRefused) {
    const FileForm& form = GetParam();
    const CdTextPacks packs = form.read(form.file);
    if (form.refusal != nullptr) {
        // A refusal must hand out no packs at all, so that a caller who overlooks the reason has
        // nothing to decode.
        EXPECT_TRUE(packs.packs.empty());
        EXPECT_NE(packs.refusal.find(form.refusal), std::string::npos) << packs.refusal;
        return;
    }
    ASSERT_FALSE(packs.Refused()) << packs.refusal;
    // Equality byte by byte shows that the header, the trailing zero or the partial pack was taken
    // off, and that nothing else was.
    EXPECT_EQ(packs.packs, kJoyfulNights);
    if (form.note != nullptr) {
        EXPECT_NE(packs.note.find(form.note), std::string::npos) << packs.note;
    }
    ExpectTexts(DecodeCdText(packs.packs), kJoyfulNightsTexts);
}

// Must stay below kJoyfulNights: globals with dynamic initialisation are set up in order of
// definition within a file, and an earlier kSize would read an empty vector.
const std::size_t kSize = kJoyfulNights.size();

// With 396 bytes of packs, 396 is the plain form, 397 the one with a trailing zero and 400 the one
// with a header; 398 fits none. A .cdt file whose header length is wrong is refused, while a
// drive's reply that claims 36 bytes too many keeps the packs that came and gets a note. A reply
// with 5 bytes after its last whole pack drops those and says so.
INSTANTIATE_TEST_SUITE_P(
    Files, CdTextForms,
    testing::Values(FileForm{"plain", kJoyfulNights}, FileForm{"header", Concat(Header(kSize + 2), kJoyfulNights)},
                    FileForm{"trailing_zero", Concat(kJoyfulNights, {0})},
                    FileForm{"header_too_long", Concat(Header(kSize + 20), kJoyfulNights), PacksOfCdtFile, "length"},
                    FileForm{"header_too_short", Concat(Header(kSize), kJoyfulNights), PacksOfCdtFile, "length"},
                    FileForm{"trailing_byte_not_zero", Concat(kJoyfulNights, {0x0A}), PacksOfCdtFile, "not zero"},
                    FileForm{"size_of_no_form", Concat(kJoyfulNights, {0, 0}), PacksOfCdtFile, "size"},
                    FileForm{"more_than_2048_packs", Bytes(2049 * 18), PacksOfCdtFile, "2048"},
                    FileForm{"reply", Concat(Header(kSize + 2), kJoyfulNights), PacksOfReadTocReply},
                    FileForm{"reply_claiming_more", Concat(Header(kSize + 2 + 36), kJoyfulNights), PacksOfReadTocReply,
                             nullptr, "counts"},
                    FileForm{"reply_with_a_partial_pack",
                             Concat(Header(kSize + 2 + 5), Concat(kJoyfulNights, Bytes(5))), PacksOfReadTocReply,
                             nullptr, "5 bytes"},
                    FileForm{"reply_cut_in_its_header", {0x01}, PacksOfReadTocReply, "shorter"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The shared cdrdao image of the same disc, read as a program reads a
// drive: READ TOC format 5 for the length first, then for the whole reply.
TEST(CdTextExamples, TheImageDrivesReplyForTheCdrdaoImageGivesTheTable) {
    // Takes the whole route from image loader through drive and reply to decoder. The note must be
    // empty, so the length the drive reports has to match the packs it delivers.
    drive::MmcDrive drive;
    drive.InsertDisc(
        std::make_shared<const drive::DiscImage>(drive::LoadDiscImage(DiscsFolder() + "/tunavox/joyful-nights.toc")));
    const CdTextPacks packs = PacksOfReadTocReply(drivetest::ReadCdTextReply(drive));
    ASSERT_FALSE(packs.Refused()) << packs.refusal;
    EXPECT_EQ(packs.note, "");
    const CdText text = DecodeCdText(packs.packs);
    EXPECT_EQ(text.badPacks, 0u);
    ExpectTexts(text, kJoyfulNightsTexts);
}

// --- Discs made here -------------------------------------------------------

constexpr std::uint8_t kTitleType = 0x80, kPerformerType = 0x81, kCodeType = 0x8E;

// One block to write: its texts per type, each the texts of the disc and
// its tracks joined with their terminators, as a disc holds them.
struct BlockSpec {
    // The defaults describe a valid block with one track, so a case names only what it changes.
    // Designated initialisers must follow the order of declaration, which makes the order of these
    // fields part of every case.
    std::uint8_t language = 0x09;
    std::uint8_t characterCode = 0x00;
    std::uint8_t firstTrack = 1;
    std::uint8_t lastTrack = 1;
    // Pairs of pack type and text stream, written to the disc in the order given. The streams
    // contain zero bytes, so each has to be built with an explicit length or by appending '\0' as
    // a character.
    std::vector<std::pair<std::uint8_t, std::string>> texts;
    bool doubleByte = false;
    // When false, the block gets no 0x8F packs. The other blocks' records still list it unless its
    // language is 0 as well.
    bool sizeInfo = true;
    // Called on the 36 finished bytes before they are cut into packs and sealed, so the CRCs stay
    // right and only the content is false.
    std::function<void(Bytes& record)> editSizeInfo = nullptr;  // to make the record lie
};

// Copies exactly 12 bytes, so payload must have that many left. The sequence number and the CRC
// stay zero until Seal, because a pack's place in its block is not known yet.
Bytes MakePack(std::uint8_t type, std::uint8_t track, std::uint8_t flags, const std::uint8_t* payload) {
    Bytes pack(18);
    pack[0] = type;
    pack[1] = track;
    pack[3] = flags;
    std::copy_n(payload, 12, pack.begin() + 4);
    return pack;
}

// The sequence number goes in first because the CRC covers it: the sum runs over bytes 0 to 15 and
// is stored behind them, high byte first. Any change to a pack after this makes it a bad one.
void Seal(Bytes& pack, std::uint8_t sequence) {
    pack[2] = sequence;
    const std::uint16_t crc = drive::SubchannelCrc(std::span(pack).first(16));
    pack[16] = std::uint8_t(crc >> 8);
    pack[17] = std::uint8_t(crc);
}

// The packs of one text stream: each pack names the track of its first
// character and how many characters of that text came before it.
std::vector<Bytes> TextPacks(std::uint8_t type, std::string stream, const BlockSpec& spec, unsigned block) {
    const std::size_t width = spec.doubleByte ? 2 : 1;
    // Pads with zeros to whole packs: 11 bytes become 12, 12 stay 12, 13 become 24. An empty
    // stream stays empty and yields no pack.
    stream.resize((stream.size() + 11) / 12 * 12, '\0');
    // Offsets at which texts begin; the index is the track number, 0 being the disc. Each
    // terminator opens the next text, and a double-byte terminator counts only at an even offset,
    // so that two zeros belonging to different characters do not end a text.
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i + width <= stream.size(); i += width) {
        if (stream.compare(i, width, std::string(width, '\0')) == 0) starts.push_back(i + width);
    }
    std::vector<Bytes> packs;
    for (std::size_t at = 0; at < stream.size(); at += 12) {
        // The last start that is not beyond this pack. With "Album", "T1", "T2" and "T3" the
        // starts are 0, 6, 9 and 12, so the pack at 12 belongs to track 3: a text that begins
        // exactly on a pack's edge owns that pack.
        const auto text = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1;
        // Counts characters, not bytes, and stops at 15 because the field has four bits. "Joyful
        // Nights" puts 12 characters into its first pack, so its second carries 12, the 0c seen in
        // the published packs.
        const std::size_t position = std::min<std::size_t>((at - starts[text]) / width, 15);
        // Bit 7 marks double-byte text, bits 4 to 6 hold the block and bits 0 to 3 the position,
        // so block must not exceed 7 or it would spill into bit 7.
        const auto flags = std::uint8_t((spec.doubleByte ? 0x80 : 0) | block << 4 | position);
        packs.push_back(
            MakePack(type, std::uint8_t(text), flags, reinterpret_cast<const std::uint8_t*>(stream.data()) + at));
    }
    return packs;
}

// A disc of the blocks given, in order, with their size information (which
// names the last sequence number and language of every block).
Bytes MakeDisc(const std::vector<BlockSpec>& specs) {
    // Two passes are needed: every size record names the last sequence number of all the blocks,
    // so the text packs of each block must exist before the first record is written.
    std::vector<std::vector<Bytes>> blocks;
    for (unsigned b = 0; b < specs.size(); ++b) {
        std::vector<Bytes> packs;
        for (const auto& [type, stream] : specs[b].texts)
            for (Bytes& pack : TextPacks(type, stream, specs[b], b)) packs.push_back(pack);
        blocks.push_back(packs);
    }
    // Taken before the second pass appends size packs to the blocks; reading the sizes there would
    // count the packs of finished blocks twice over.
    std::vector<std::size_t> textPacks;
    for (const auto& packs : blocks) textPacks.push_back(packs.size());
    Bytes disc;
    for (unsigned b = 0; b < specs.size(); ++b) {
        const BlockSpec& spec = specs[b];
        std::vector<Bytes>& packs = blocks[b];
        if (spec.sizeInfo) {
            // The record has 4 leading bytes, 16 pack counts from offset 4, 8 last sequence
            // numbers from 20 and 8 languages from 28: 36 bytes, three payloads of 12.
            Bytes record{spec.characterCode, spec.firstTrack, spec.lastTrack, 0};
            record.resize(36);
            // The low part of the type selects the counter: 0x80 adds to record[4], 0x8E to
            // record[18].
            for (const Bytes& pack : packs) ++record[4 + pack[0] - 0x80];
            // The three size packs count themselves, though they are appended only further down.
            record[4 + 15] = 3;
            for (unsigned other = 0; other < specs.size(); ++other) {
                if (!specs[other].sizeInfo && specs[other].language == 0) continue;
                // A last sequence number is the count less one. With size information three more
                // packs follow, so one text pack gives 1 + 2 = 3; without it the result is 1 - 1 =
                // 0.
                record[20 + other] = std::uint8_t(textPacks[other] + (specs[other].sizeInfo ? 2 : -1));
                record[28 + other] = specs[other].language;
            }
            if (spec.editSizeInfo) spec.editSizeInfo(record);
            for (std::uint8_t i = 0; i < 3; ++i)
                packs.push_back(MakePack(0x8F, i, std::uint8_t(b << 4), record.data() + 12 * i));
        }
        // Numbering starts again at 0 in each block and includes the size packs, which is why
        // sealing waits until they have been appended. The one-byte number limits a block to 256
        // packs.
        for (std::size_t i = 0; i < packs.size(); ++i) {
            Seal(packs[i], std::uint8_t(i));
            disc.insert(disc.end(), packs[i].begin(), packs[i].end());
        }
    }
    return disc;
}

std::string NumberedTitles(const std::string& disc, unsigned count) {
    // The terminator is added as a char; the literal "\0" would count as an empty C string and add
    // nothing.
    std::string stream = disc + '\0';
    for (unsigned track = 1; track <= count; ++track) stream += "T" + std::to_string(track) + '\0';
    return stream;
}

// --- Broken and unusual packs ----------------------------------------------

struct Case {
    const char* name;
    Bytes packs;
    std::vector<Expected> texts;
    // Compared exactly, so a case that leaves it at 0 also demands that no pack is dropped for its
    // CRC.
    unsigned badPacks = 0;
    const char* note = nullptr;  // a part of the notes that must be there
    // For what the table cannot express, such as the number of tracks or the choice of the default
    // block.
    std::function<void(const CdText&)> check = nullptr;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// Works on its own copy, so the shared example stays whole. The case that uses it hits byte 7 of
// the pack with sequence 6, turning the P of "Purrs" (0x50) into 0x40. That pack holds the end of
// track 1's performer and the start of track 2's, so both come out empty, while track 3's, in
// later packs, survives.
Bytes FlipBit(Bytes packs, std::size_t byte, unsigned bit) {
    packs[byte] ^= std::uint8_t(1u << bit);
    return packs;
}

// size must not exceed the packs' length. Cutting at 13 * 18 + 7 leaves 13 whole packs and 7 bytes
// of the next; track 3's songwriter loses its terminator and is given as empty, and the fragment
// does not count as a bad pack.
Bytes Cut(const Bytes& packs, std::size_t size) { return {packs.begin(), packs.begin() + std::ptrdiff_t(size)}; }

// Turns round the order of the packs but not the bytes inside them, so every CRC still holds and
// only the sequence numbers run backwards.
Bytes Reversed(const Bytes& packs) {
    Bytes out;
    // Stopping below 18 keeps the unsigned offset from wrapping past zero.
    for (std::size_t at = packs.size(); at >= 18; at -= 18)
        out.insert(out.end(), packs.begin() + at - 18, packs.begin() + at);
    return out;
}

// The position in this list becomes the block number, which the lookups below rely on.
const std::vector<std::uint8_t> kEightLanguages = {0x09, 0x08, 0x0A, 0x0F, 0x15, 0x1D, 0x56, 0x65};

std::vector<BlockSpec> EightBlocks() {
    std::vector<BlockSpec> specs;
    for (const std::uint8_t language : kEightLanguages) {
        BlockSpec spec;
        spec.language = language;
        // The language is written in decimal, so each block's texts differ: 0x09 gives "Album 9",
        // and 0x65, the last, gives the "Song 101" that block 7 is expected to hold.
        spec.texts = {
            {kTitleType, "Album " + std::to_string(language) + '\0' + "Song " + std::to_string(language) + '\0'}};
        specs.push_back(spec);
    }
    return specs;
}

// Returns void because googletest's ASSERT macros need it; a failed one leaves only this helper,
// not the test that called it.
void ExpectEachLanguageFound(const CdText& text) {
    ASSERT_EQ(text.blocks.size(), 8u);
    for (unsigned b = 0; b < 8; ++b) {
        const CdTextBlock* block = CdTextBlockInLanguage(text, kEightLanguages[b]);
        ASSERT_NE(block, nullptr) << "language " << unsigned(kEightLanguages[b]);
        EXPECT_EQ(block->number, b);
        EXPECT_EQ(block->disc.title, "Album " + std::to_string(kEightLanguages[b]));
    }
    // A language that no block has must give null and not fall back to the default block.
    EXPECT_EQ(CdTextBlockInLanguage(text, 0x69), nullptr);
}

// Block 0 has no size information and the others' records do not list it:
// the default is the first block the records list.
Bytes EightBlocksFirstUnlisted() {
    auto specs = EightBlocks();
    specs[0].sizeInfo = false;
    // Both settings are needed: MakeDisc leaves a block out of the other records only when it has
    // neither size information nor a language.
    specs[0].language = 0;
    return MakeDisc(specs);
}

std::vector<Case> BrokenCases() {
    // Four bytes for two double-byte characters. The stream puts a two-byte terminator before and
    // after them, so the disc's title is empty and this is track 1's; both are expected empty
    // because such text is reported in a note and not converted.
    const std::string kShiftJisNihon = "\x93\xfa\x96\x7b";
    // The string lengths count the embedded zeros: "Album\0Song\0" has 11 bytes, and a wrong
    // number would drop a terminator or read past the literal. A hex escape takes every hex digit
    // that follows, so expected values split the literal before "break", whose b would otherwise
    // join the escape.
    return {
        {"flipped_bit_drops_one_pack",
         FlipBit(kJoyfulNights, 6 * 18 + 7, 4),
         {{0, 0, kTitle, "Joyful Nights"},
          {0, 1, kPerformer, ""},
          {0, 2, kPerformer, ""},
          {0, 3, kPerformer, "Mia Kitten"},
          {0, 3, kSongwriter, "Mia Kitten"},
          {0, 3, kCode, "XYBLG1100006"}},
         1,
         "the start of track 2"},
        {"every_crc_wrong", Bytes(18 * 4, 0x80), {}, 4},
        {"cut_in_a_text",
         Cut(kJoyfulNights, 13 * 18 + 7),
         {{0, 3, kPerformer, "Mia Kitten"}, {0, 2, kSongwriter, "Mother Goose"}, {0, 3, kSongwriter, ""}},
         0,
         "track 3's text has no terminator"},
        {"packs_out_of_order", Reversed(kJoyfulNights), kJoyfulNightsTexts, 0, "out of order"},
        {"size_info_lies_about_counts",
         MakeDisc({{.lastTrack = 1,
                    .texts = {{kTitleType, std::string("Album\0Song\0", 11)}},
                    .editSizeInfo = [](Bytes& r) { r[4] = 6; }}}),
         {{0, 1, kTitle, "Song"}},
         0,
         "counts 6 packs of title, 1 came"},
        {"size_info_lies_about_the_last_track",
         MakeDisc({{.lastTrack = 2, .texts = {{kTitleType, NumberedTitles("Album", 3)}}}}),
         {{0, 2, kTitle, "T2"}},
         0,
         "title of track 3 left out",
         [](const CdText& text) { EXPECT_EQ(text.blocks[0].tracks.size(), 2u); }},
        {"text_without_terminator",
         MakeDisc({{.texts = {{kTitleType, "Album" + std::string(1, '\0') + "Song!!"}}}}),
         {{0, 0, kTitle, "Album"}, {0, 1, kTitle, ""}},
         0,
         "track 1's text has no terminator"},
        {"control_characters_become_replacement_marks",
         MakeDisc({{.texts = {{kTitleType, std::string("Line\nbreak\x7f\0\x1b[2J\x85\0", 18)}}}}),
         {{0, 0, kTitle,
           "Line\xEF\xBF\xBD"
           "break\xEF\xBF\xBD"},
          {0, 1, kTitle, "\xEF\xBF\xBD[2J\xEF\xBF\xBD"}},
         0,
         "U+FFFD"},
        {"latin_1_becomes_utf_8",
         MakeDisc({{.texts = {{kTitleType, std::string("Caf\xe9\0Gr\xfc\xdf Gott\0", 15)}}}}),
         {{0, 0, kTitle, "Caf\xC3\xA9"}, {0, 1, kTitle, "Gr\xC3\xBC\xC3\x9F Gott"}}},
        {"ascii_block_shows_no_upper_half",
         MakeDisc({{.characterCode = 0x01, .texts = {{kTitleType, std::string("Caf\xe9\0Song\0", 10)}}}}),
         {{0, 0, kTitle, "Caf\xEF\xBF\xBD"}, {0, 1, kTitle, "Song"}},
         0,
         "U+FFFD"},
        {"tab_repeats_the_previous_track",
         MakeDisc({{.lastTrack = 3,
                    .texts = {{kTitleType, NumberedTitles("Album", 3)},
                              {kPerformerType, std::string("Band\0Singer\0\t\0\t\0", 16)}}}}),
         {{0, 1, kPerformer, "Singer"}, {0, 2, kPerformer, "Singer"}, {0, 3, kPerformer, "Singer"}}},
        {"double_byte_block_is_skipped_not_garbled",
         MakeDisc({{.language = 0x69,
                    .characterCode = 0x80,
                    .texts = {{kTitleType, std::string("\0\0", 2) + kShiftJisNihon + std::string("\0\0", 2)}},
                    .doubleByte = true},
                   {.texts = {{kTitleType, std::string("Album\0Japan\0", 12)}}}}),
         {{0, 0, kTitle, ""}, {0, 1, kTitle, ""}, {1, 0, kTitle, "Album"}, {1, 1, kTitle, "Japan"}},
         0,
         "block 0: title texts not shown: double-byte characters (MS-JIS)"},
        {"ninety_nine_tracks",
         MakeDisc(
             {{.lastTrack = 99,
               .texts = {{kTitleType, NumberedTitles("Album", 99)}, {kCodeType, std::string("1234567890123\0", 14)}}}}),
         {{0, 0, kTitle, "Album"}, {0, 1, kTitle, "T1"}, {0, 50, kTitle, "T50"}, {0, 99, kTitle, "T99"}},
         0,
         nullptr,
         [](const CdText& text) {
             // The code stream holds the disc's text only, so it must neither disturb the 99
             // titles nor add a track.
             EXPECT_EQ(text.blocks[0].tracks.size(), 99u);
             EXPECT_EQ(text.blocks[0].disc.code, "1234567890123");
         }},
        {"texts_past_track_99_without_size_info",
         MakeDisc({{.texts = {{kTitleType, NumberedTitles("Album", 101)}}, .sizeInfo = false}}),
         {{0, 99, kTitle, "T99"}},
         0,
         "texts past track 99 left out",
         [](const CdText& text) { EXPECT_EQ(text.blocks[0].tracks.size(), 99u); }},
        {"eight_blocks_by_language",
         MakeDisc(EightBlocks()),
         {{7, 1, kTitle, "Song 101"}},
         0,
         nullptr,
         [](const CdText& text) {
             ExpectEachLanguageFound(text);
             // Every block is listed here, so the first one is the default; the next case shows
             // what happens when it is not.
             EXPECT_EQ(DefaultCdTextBlock(text)->number, 0u);
         }},
        {"default_block_is_the_first_the_size_info_lists",
         EightBlocksFirstUnlisted(),
         {{0, 0, kTitle, "Album 9"}},
         0,
         nullptr,
         [](const CdText& text) {
             // Block 0 is still decoded although no record lists it; being unlisted affects only
             // the choice of the default.
             ASSERT_EQ(text.blocks.size(), 8u);
             // Fatal, because the next check dereferences the pointer.
             ASSERT_NE(DefaultCdTextBlock(text), nullptr);
             EXPECT_EQ(DefaultCdTextBlock(text)->number, 1u);
         }},
    };
}

class CdTextBroken : public testing::TestWithParam<Case> {};

// Damaged input is not an error for the decoder: it still returns a result, and the case states
// how many packs were dropped, which texts survived and what the notes have to mention.
TEST_P(CdTextBroken, GivesWhatCanBeReadAndSaysWhatCannot) {
    const Case& c = GetParam();
    const CdText text = DecodeCdText(c.packs);
    EXPECT_EQ(text.badPacks, c.badPacks);
    ExpectTexts(text, c.texts);
    if (c.note != nullptr) {
        // Looks for a part of the notes only, so further notes do not fail a case; all of them are
        // printed when the part is missing.
        EXPECT_NE(AllNotes(text).find(c.note), std::string::npos) << AllNotes(text);
    }
    // Most cases have no extra check, and calling an empty std::function would throw.
    if (c.check) c.check(text);
}

INSTANTIATE_TEST_SUITE_P(Packs, CdTextBroken, testing::ValuesIn(BrokenCases()),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace tunavox::tool
