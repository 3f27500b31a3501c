// The disc identities: every value published for real discs, and the
// identities of the shared cdrdao images read through the library's table
// of contents as the tool reads it.
#include "devices/drive/DriveTestSupport.h"
#include "tools/tunavox/DiscIdentity.h"
#include "tools/tunavox/DriveChoice.h"
#include "tools/tunavox/LibraryPlayerControl.h"
#include "tools/tunavox/Playback.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tunavox::tool {
namespace {

// A disc as the databases and the programs that read them published it:
// track starts and lead-out counted from MSF 00:00:00 (LBA + 150), and the
// identities they give for it. A value the source does not give is null
// and goes unchecked.
struct PublishedDisc {
    const char* name;
    std::vector<std::uint32_t> offsets;        // the tracks before any data session
    std::uint32_t leadOut;                     // the real lead-out, of the last session
    bool dataFirst = false;                    // the first track holds data
    std::optional<std::uint32_t> dataSession;  // an enhanced CD's data track, opening the last session
    const char* musicBrainz = nullptr;
    const char* musicBrainzToc = nullptr;
    const char* cddb = nullptr;
    const char* accurateRipPath = nullptr;  // "a/5/d/dBAR-….bin"
    const char* accurateRip = nullptr;      // "dBAR-NNN-id1-id2-cddb.bin"
    const char* ctdb = nullptr;
    const char* ctdbLookup = nullptr;
};

std::ostream& operator<<(std::ostream& out, const PublishedDisc& disc) { return out << disc.name; }

IdentityToc TocOf(const PublishedDisc& disc) {
    IdentityToc toc;
    for (std::uint32_t offset : disc.offsets) {
        const bool data = disc.dataFirst && toc.tracks.empty();
        toc.tracks.push_back({unsigned(toc.tracks.size() + 1), offset - 150, data});
    }
    if (disc.dataSession) {
        toc.tracks.push_back({unsigned(toc.tracks.size() + 1), *disc.dataSession - 150, true});
        toc.dataSessionStart = *disc.dataSession - 150;
    }
    toc.leadOut = disc.leadOut - 150;
    return toc;
}

// Every identity of the table in the form the sources publish it; "none"
// where the module gives none.
struct Identities {
    std::string musicBrainz = "none", musicBrainzToc = "none", cddb, accurateRipPath = "none", accurateRipName = "none",
                ctdb = "none", ctdbLookup = "none";
};

Identities IdentitiesOf(const IdentityToc& toc) {
    Identities identities;
    if (const auto musicBrainz = MusicBrainzDiscId(toc)) {
        identities.musicBrainz = musicBrainz->id;
        identities.musicBrainzToc = musicBrainz->toc;
    }
    identities.cddb = FormatCddbId(CddbDiscId(toc));
    if (const auto accurateRip = AccurateRipDiscId(toc)) {
        identities.accurateRipPath = accurateRip->Path();
        identities.accurateRipName = accurateRip->FileName();
    }
    if (const auto ctdb = CtdbTocId(toc)) {
        identities.ctdb = ctdb->id;
        identities.ctdbLookup = ctdb->lookupToc;
    }
    return identities;
}

void ExpectPublished(const std::string& computed, const char* published, const char* what) {
    if (published != nullptr) {
        EXPECT_EQ(computed, published) << what;
    }
}

class PublishedDiscs : public ::testing::TestWithParam<PublishedDisc> {};

TEST_P(PublishedDiscs, IdentitiesMatchThePublishedValues) {
    const PublishedDisc& disc = GetParam();
    const Identities computed = IdentitiesOf(TocOf(disc));
    ExpectPublished(computed.musicBrainz, disc.musicBrainz, "MusicBrainz disc ID");
    ExpectPublished(computed.musicBrainzToc, disc.musicBrainzToc, "MusicBrainz TOC string");
    ExpectPublished(computed.cddb, disc.cddb, "CDDB ID");
    ExpectPublished(computed.accurateRipPath, disc.accurateRipPath, "AccurateRip path");
    ExpectPublished(computed.accurateRipName, disc.accurateRip, "AccurateRip file name");
    ExpectPublished(computed.ctdb, disc.ctdb, "CTDB TOC ID");
    ExpectPublished(computed.ctdbLookup, disc.ctdbLookup, "CTDB lookup list");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PublishedDiscs,
    ::testing::Values(
        PublishedDisc{
            .name = "LibdiscidPut",
            .offsets = {150,    9700,   25887,  39297,  53795,  63735,  77517,  94877,  107270, 123552, 135522,
                        148422, 161197, 174790, 192022, 205545, 218010, 228700, 239590, 255470, 266932, 288750},
            .leadOut = 303602,
            .musicBrainz = "xUp1F2NkfP8s8jaeFn_Av3jNEI4-",
            .musicBrainzToc = "1 22 303602 150 9700 25887 39297 53795 63735 77517 94877 107270 123552 135522 148422 "
                              "161197 174790 192022 205545 218010 228700 239590 255470 266932 288750",
            .cddb = "370fce16"},
        PublishedDisc{.name = "MusicBrainzCalculation",
                      .offsets = {150, 15363, 32314, 46592, 63414, 80489},
                      .leadOut = 95462,
                      .musicBrainz = "49HHV7Eb8UKF3aQiNmu1GR8vKTY-"},
        PublishedDisc{.name = "MusicBrainzWikiExample",
                      .offsets = {150, 18791, 34817, 56500, 77156, 106244, 125879, 149935, 169035, 186060, 205979,
                                  230292, 246809, 265764, 289629},
                      .leadOut = 325882,
                      .musicBrainz = "MUtMmKN402WPj3_VFsgUelxpc8U-"},
        PublishedDisc{.name = "PythonDiscid",
                      .offsets = {150, 17510, 33275, 45910, 57805, 78310, 94650, 109580, 132010, 149160, 165115, 177710,
                                  203325, 215555, 235590},
                      .leadOut = 258725,
                      .musicBrainz = "TqvKjMu7dMliSfmVEBtrL7sBSno-",
                      .cddb = "b60d770f"},
        PublishedDisc{.name = "MusicBrainzServerLookup",
                      .offsets = {150, 6614, 32287, 54041, 61236, 88129, 92729, 115276, 153877},
                      .leadOut = 189343,
                      .musicBrainz = "IeldkVfIh1wep_M8CMuDvA0nQ7Q-"},
        PublishedDisc{.name = "WebServiceReply",
                      .offsets = {150, 21575, 39942, 58565, 81955, 101570, 119870, 140530, 159690, 182100, 201092,
                                  219107, 240642, 261172, 277040, 297177},
                      .leadOut = 314420,
                      .musicBrainz = "xPsTmtG8PyTHkEF7luY2VrZw.9E-"},
        PublishedDisc{.name = "ArverNineTracks",
                      .offsets = {150, 12437, 28357, 46302, 67095, 72790, 114245, 150420, 158545},
                      .leadOut = 179805,
                      .musicBrainz = "X_fUy2PVsk5KK7JciFqBc0CetiI-"},
        PublishedDisc{.name = "EnhancedAsStoredTwoTracks",
                      .offsets = {150, 23262},
                      .leadOut = 41329,
                      .musicBrainz = "icmg5lhDisLpCIHbXmBhXUDlN2I-"},
        PublishedDisc{.name = "EnhancedAsStoredOneTrack",
                      .offsets = {150},
                      .leadOut = 90928,
                      .musicBrainz = "ZvhSySPNhWlmkC1x3pEYDnMyoho-"},
        PublishedDisc{
            .name = "Ladyhawke",
            .offsets = {150, 15687, 31841, 51016, 66616, 81352, 99559, 116070, 133243, 149997, 161710, 177832},
            .leadOut = 210535,
            .dataSession = 207256,
            .musicBrainz = "KnpGsLhvH.lPrNc1PBL21lb9Bg4-",
            .cddb = "c60af50d",
            .accurateRipPath = "a/5/d/dBAR-012-0013bd5a-00b8d489-c60af50d.bin"},
        PublishedDisc{.name = "Capital",
                      .offsets = {24320, 44855, 64090, 77885, 88095, 104020, 118245, 129255, 141765, 164487, 181780},
                      .leadOut = 333000,
                      .dataSession = 209250,
                      .musicBrainz = "MAj3xXf6QMy7G.BIFOyHyq4MySE-",
                      .cddb = "b910140c"},
        PublishedDisc{.name = "BlocPartyHiddenAudio",
                      .offsets = {15370, 35019, 51532, 69190, 84292, 96826, 112527, 132448, 148595, 168072, 185539,
                                  203331, 222103},
                      .leadOut = 243366,
                      .cddb = "ad0be00d",
                      .accurateRipPath = "e/d/2/dBAR-013-001af2de-0105994e-ad0be00d.bin"},
        PublishedDisc{
            .name = "Cure",
            .offsets = {150, 28474, 46260, 66917, 78197, 88885, 110141, 130359, 147195, 162304, 180803, 198177, 218921},
            .leadOut = 238184,
            .accurateRipPath = "3/c/4/dBAR-013-0019d4c3-00fe8924-b90c650d.bin"},
        PublishedDisc{.name = "Totbl",
                      .offsets = {150, 17900, 36766, 56219, 78723, 98857, 112779, 129810, 158915, 175079, 202631},
                      .leadOut = 220631,
                      .cddb = "810b7b0b"},
        PublishedDisc{.name = "Liquid",
                      .offsets = {150, 12767, 40487, 63225, 93410, 118115, 151865, 184340, 215260, 247455},
                      .leadOut = 333801,
                      .dataSession = 281735,
                      .musicBrainz = "9AQWqQ0eCCwktwPPrIUIYkUw2Uo-",
                      .cddb = "9e11600b",
                      .accurateRip = "dBAR-010-00164419-00b9f6e2-9e11600b.bin"},
        PublishedDisc{.name = "MortalKombatTrilogy",
                      .offsets = {150,    66728,  76502,  85963,  93760,  104048, 116066, 124743, 134206, 142916,
                                  151852, 160720, 169425, 178731, 188459, 196711, 206354, 214845, 223686, 225746,
                                  226384, 232668, 239447, 239931, 244989, 254264, 260066, 261222, 261674},
                      .leadOut = 261976,
                      .dataFirst = true,
                      .cddb = "af0da31d",
                      .accurateRip = "dBAR-028-00517a54-05a845d2-af0da31d.bin"},
        PublishedDisc{
            .name = "MixedModeCd",
            .offsets = {150,    123375, 131930, 140961, 149299, 168189, 177170, 188023, 199274, 208755, 218170,
                        227172, 236945, 245838, 255523, 266774, 275152, 284303, 294203, 296001, 296616, 297372,
                        301823, 302764, 306951, 307551, 308151, 308751, 313729, 314380, 314980, 315610, 316243,
                        316979, 317579, 318179, 318844, 319444, 320064, 320707, 321307, 321907, 327904},
            .leadOut = 333596,
            .dataFirst = true,
            .musicBrainz = "j2wJHXA1xXZj7Wkh_tKm4vLjqBk-"},
        PublishedDisc{
            .name = "NinetyNineTracks",
            .offsets = {182,    4862,   21867,  43210,  51925,  76015,  94625,  94927,  95230,  95532,  95835,
                        96137,  96440,  96742,  97045,  97347,  97650,  97952,  98255,  98557,  98860,  99162,
                        99465,  99767,  100070, 100372, 100675, 100977, 101280, 101582, 101885, 102187, 102490,
                        102792, 103095, 103397, 103700, 104002, 104305, 104607, 104910, 105212, 105515, 105817,
                        106120, 106422, 106725, 107027, 107330, 107632, 107935, 108237, 108540, 108842, 109145,
                        109447, 109750, 110052, 110355, 110657, 110960, 111262, 111565, 111867, 112170, 112472,
                        112775, 113077, 113380, 113682, 113985, 114287, 114590, 114892, 115195, 115497, 115800,
                        116102, 116405, 116707, 117010, 117312, 117615, 117917, 118220, 118522, 118825, 119127,
                        119430, 119732, 120035, 120337, 120640, 120942, 121245, 121547, 121850, 122152, 146897},
            .leadOut = 169932,
            .musicBrainz = "RQ9yuzEHF_fzexjCzj46KcdIaHA-"},
        PublishedDisc{.name = "CdioMcn", .offsets = {150}, .leadOut = 739, .cddb = "02000701"},
        PublishedDisc{.name = "CdtocFourTracks",
                      .offsets = {150, 11563, 25174, 45863},
                      .leadOut = 55370,
                      .musicBrainz = "nljDXdC8B_pDwbdY1vZJvdrAZI4-",
                      .cddb = "1f02e004",
                      .accurateRip = "dBAR-004-0002189a-00087f33-1f02e004.bin",
                      .ctdb = "VukMWWItblELRM.CEFpXxw0FlME-",
                      .ctdbLookup = "0:11413:25024:45713:55220"},
        PublishedDisc{
            .name = "CdtocEnhanced",
            .offsets = {150, 15197, 30947, 46145, 60547, 79092, 94757, 108545, 125532, 146267, 163055, 177547, 194932},
            .leadOut = 333000,
            .dataSession = 220502,
            .musicBrainz = "ucgpiD84p.2iBxO4j3hdjSjhtnw-",
            .cddb = "b611560e",
            .accurateRip = "dBAR-013-001802ed-00f8ee31-b611560e.bin",
            .ctdb = "gmEsiU5wvQFA1Nq9YE_posiwgK8-"},
        PublishedDisc{.name = "CdtocSixteenTracks",
                      .offsets = {182, 21330, 25260, 39382, 57880, 76480, 79335, 82665, 96432, 105762, 110800, 124922,
                                  141442, 149467, 159860, 172477},
                      .leadOut = 180475,
                      .musicBrainz = "PQ02DnwdDaxgWEFSpAzI_IVBL3o-",
                      .cddb = "d6096410",
                      .accurateRip = "dBAR-016-0018be61-012232a8-d6096410.bin",
                      .ctdb = "iL4EZ56YD5WmG..M4v5qzPG0cFY-"},
        PublishedDisc{.name = "CdtocHiddenAudio",
                      .offsets = {9342,   11244,  19188,  29544,  38660,  46996,  57969,  69840,  76666,  83393, 93359,
                                  103887, 111631, 127050, 136064, 144941, 153757, 162109, 173920, 186930, 196833},
                      .leadOut = 207686,
                      .musicBrainz = "JTsyXbyn9DUbppDWELj5o5CiFaI-",
                      .cddb = "100a5515",
                      .accurateRip = "dBAR-021-0022250d-020afc1b-100a5515.bin",
                      .ctdb = "8geCxI4CSyw_ydvHWGmPQUGF1UE-"},
        PublishedDisc{
            .name = "CdtocEnhancedTwentyFour",
            .offsets = {182,    15587,  31855,  45757,  58495,  70172,  88165,  95712,  110297, 123225, 134137, 144892,
                        154095, 164462, 170850, 191847, 201137, 211307, 223947, 233835, 244597, 251402, 264870, 271102},
            .leadOut = 320715,
            .dataSession = 297832,
            .musicBrainz = "eLuEIkHsua.iJpetabxqYM9SIbk-",
            .ctdb = "sBOUSHYC0oLdQZtAEQcmnc3V3Ak-",
            .ctdbLookup = "32:15437:31705:45607:58345:70022:88015:95562:110147:123075:133987:144742:153945:164312:"
                          "170700:191697:200987:211157:223797:233685:244447:251252:264720:270952:-297682:320565"},
        PublishedDisc{
            .name = "CdtocNinetyNineTracks",
            .offsets = {150,    4825,   21830,  43170,  51882,  75967,  94612,  94687,  94762,  94837,  94912,
                        94987,  95062,  95137,  95212,  95287,  95362,  95437,  95512,  95587,  95662,  95737,
                        95812,  95887,  95962,  96037,  96112,  96187,  96262,  96337,  96412,  96487,  96562,
                        96637,  96712,  96787,  96862,  96937,  97012,  97087,  97162,  97237,  97312,  97387,
                        97462,  97537,  97612,  97687,  97762,  97837,  97912,  97987,  98062,  98137,  98212,
                        98287,  98362,  98437,  98512,  98587,  98662,  98737,  98812,  98887,  98962,  99037,
                        99112,  99187,  99262,  99337,  99412,  99487,  99562,  99637,  99712,  99787,  99862,
                        99937,  100012, 100087, 100162, 100237, 100312, 100387, 100462, 100537, 100612, 100687,
                        100762, 100837, 100912, 100987, 101062, 101137, 101212, 101287, 101362, 101432, 126172},
            .leadOut = 149225,
            .musicBrainz = "efFU9TD0IyDF3iME6KlK.rZJEaw-",
            .cddb = "cc07c363",
            .accurateRip = "dBAR-099-00909976-1e2814f1-cc07c363.bin",
            .ctdb = "okpTZ4Yt2noZkGqbBLte3FfkyVs-"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The tool's own description of an enhanced CD, as the drive gives it:
// the library's table with the data track, and where the last session
// starts (LBAs: the published offsets less 150). Its identities are the
// ones published for it (Ladyhawke above).
TEST(DiscIdentityOfLayout, EnhancedCdTakesItsDataSessionFromTheLastSessionStart) {
    const std::vector<std::uint32_t> audioStarts = {0,     15537,  31691,  50866,  66466,  81202,
                                                    99409, 115920, 133093, 149847, 161560, 177682};
    DiscLayout disc;
    disc.toc.TrackCount = 13;
    for (std::size_t i = 0; i < audioStarts.size(); ++i) disc.toc.StartLBA[i] = audioStarts[i];
    disc.toc.StartLBA[12] = 207106;
    disc.toc.DataTrack[12] = 1;
    disc.toc.StartLBA[13] = 210385;
    disc.lastSessionStart = 207106;
    const Identities computed = IdentitiesOf(IdentityTocOf(disc));
    EXPECT_EQ(computed.musicBrainz, "KnpGsLhvH.lPrNc1PBL21lb9Bg4-");
    EXPECT_EQ(computed.cddb, "c60af50d");
    EXPECT_EQ(computed.accurateRipPath, "a/5/d/dBAR-012-0013bd5a-00b8d489-c60af50d.bin");
}

// A shared image's identities. The expected values were worked out apart
// from this code, from the track starts and lead-outs that cd-info and
// cdrdao show for the images: the CDDB and AccurateRip IDs by hand (below
// each row), the SHA-1 ones with python3's hashlib and base64 as a one-off,
// over the strings the databases hash: for MusicBrainz "%02X%02X" of the
// first and last track and 100 "%08X" of the lead-out, the track offsets
// and zeros, for CTDB 100 "%08X" of each later audio track's distance from
// the first, the audio end's, and zeros. On one session a data track after
// the audio ends the audio at its start.
struct ImageIdentities {
    const char* sheet;
    const char* musicBrainz;
    const char* musicBrainzToc;
    const char* cddb;
    const char* accurateRip;  // the reply file's name
    const char* ctdb;
    const char* ctdbLookup;
};

std::ostream& operator<<(std::ostream& out, const ImageIdentities& image) { return out << image.sheet; }

// The table of contents as the tool reads it: through the library, on the
// image drive, completed with what the tool asks the drive itself.
DiscLayout ReadThroughLibrary(const std::string& image) {
    DiscLayout disc;
    LONG result = -1;
    const int status = WithDrive({.image = image}, [&](const LibraryDoor& library, const OpenedDrive& drive) {
        LibraryPlayerControl control(library, drive.Request());
        result = ReadLayout(control, drive, disc);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result, 0);
    return disc;
}

class SharedImageIdentities : public ::testing::TestWithParam<ImageIdentities> {};

TEST_P(SharedImageIdentities, ReadThroughTheLibraryMatchTheWorkedValues) {
    const ImageIdentities& expected = GetParam();
    const Identities computed =
        IdentitiesOf(IdentityTocOf(ReadThroughLibrary((drivetest::DiscsDir() / expected.sheet).string())));
    EXPECT_EQ(computed.musicBrainz, expected.musicBrainz);
    EXPECT_EQ(computed.musicBrainzToc, expected.musicBrainzToc);
    EXPECT_EQ(computed.cddb, expected.cddb);
    EXPECT_EQ(computed.accurateRipName, expected.accurateRip);
    EXPECT_EQ(computed.ctdb, expected.ctdb);
    EXPECT_EQ(computed.ctdbLookup, expected.ctdbLookup);
}

INSTANTIATE_TEST_SUITE_P(
    Cdrdao, SharedImageIdentities,
    ::testing::Values(
        // Audio at LBA 0, lead-out 4500: offsets 150, 4650. CDDB: digits of 2 s = 2; 62 s - 2 s = 60 = 0x3c;
        // 1 track. AR: id1 = 0 + 4500 = 0x1194; id2 = max(0,1) * 1 + 4500 * 2 = 9001 = 0x2329.
        ImageIdentities{"cdrdao/t1.toc", "1E.hEEvlQ7wlVyNxBlr5K45bY4Q-", "1 1 4650 150", "02003c01",
                        "dBAR-001-00001194-00002329-02003c01.bin", "7NU1SsHmWlZ_L2D3E9aecUE4tZs-", "0:4500"},
        // Audio at 750: offset 900 = 12 s, digits 3; 62 s - 12 s = 50 = 0x32.
        // AR: id1 = 750 + 4500 = 5250 = 0x1482; id2 = 750 + 9000 = 9750 = 0x2616.
        ImageIdentities{"cdrdao/t2.toc", "Q_GOB9TaHVMfmhOOgsQs5oKCrYU-", "1 1 4650 900", "03003201",
                        "dBAR-001-00001482-00002616-03003201.bin", ".sr826nBpwk967sooHFXvwVVElk-", "750:4500"},
        // Audio at 0 and 4500, lead-out 9000: 2 s and 62 s, digits 2 + 8 = 10; 122 s - 2 s = 120 = 0x78.
        // AR: id1 = 4500 + 9000 = 13500 = 0x34bc; id2 = 1 + 4500 * 2 + 9000 * 3 = 36001 = 0x8ca1.
        ImageIdentities{"cdrdao/t3.toc", "qVEUMXOUvWSXN0SyVzWuYCNNBzw-", "1 2 9150 150 4650", "0a007802",
                        "dBAR-002-000034bc-00008ca1-0a007802.bin", "JCJ1X3bStRW51KoYv.6M_fhzMmQ-", "0:4500:9000"},
        // Control 0xB (four channels, copy, pre-emphasis) is audio: the values of t1.
        ImageIdentities{"cdrdao/t4.toc", "1E.hEEvlQ7wlVyNxBlr5K45bY4Q-", "1 1 4650 150", "02003c01",
                        "dBAR-001-00001194-00002329-02003c01.bin", "7NU1SsHmWlZ_L2D3E9aecUE4tZs-", "0:4500"},
        // Audio at 0 and 4875 (after its pregap): 2 s and 67 s, digits 2 + 13 = 15; 120 s.
        // AR: id1 = 4875 + 9000 = 13875 = 0x3633; id2 = 1 + 9750 + 27000 = 36751 = 0x8f8f.
        ImageIdentities{"cdrdao/t7.toc", "i4TnoPgAi5lZtRgmQPoLZ47loo0-", "1 2 9150 150 5025", "0f007802",
                        "dBAR-002-00003633-00008f8f-0f007802.bin", "lH5Uc656d6oU4tIA3hO6Mhpury4-", "0:4875:9000"},
        // Audio at 0 and 13875, lead-out 18000: 2 s and 187 s, digits 2 + 16 = 18 = 0x12; 242 s - 2 s = 240.
        // AR: id1 = 13875 + 18000 = 31875 = 0x7c83; id2 = 1 + 27750 + 54000 = 81751 = 0x13f57.
        ImageIdentities{"cdrdao/t8.toc", "NiFDJbnXW2Agzf4dxih4u9qnDsY-", "1 2 18150 150 14025", "1200f002",
                        "dBAR-002-00007c83-00013f57-1200f002.bin", "f6yDR8t4YwMOcNFQ4g4RDW5gAtU-", "0:13875:18000"},
        // Audio at 0 and 900, lead-out 1500: 2 s and 14 s, digits 2 + 5 = 7; 22 s - 2 s = 20 = 0x14.
        // AR: id1 = 900 + 1500 = 2400 = 0x960; id2 = 1 + 1800 + 4500 = 6301 = 0x189d.
        ImageIdentities{"cdrdao/pregap1.toc", "olK8eWBiBSEGe7X7PhBvA3w4k74-", "1 2 1650 150 1050", "07001402",
                        "dBAR-002-00000960-0000189d-07001402.bin", "Cq21NbVrvJK9nusbyuMaYAShmFw-", "0:900:1500"},
        // As pregap1 with the lead-out at 1650: 24 s - 2 s = 22 = 0x16.
        // AR: id1 = 900 + 1650 = 2550 = 0x9f6; id2 = 1 + 1800 + 4950 = 6751 = 0x1a5f.
        ImageIdentities{"cdrdao/pregap2.toc", "Hp4d6tS26gpv2mAZDw6mJsHq8is-", "1 2 1800 150 1050", "07001602",
                        "dBAR-002-000009f6-00001a5f-07001602.bin", "e9TJ.2oERZfQwI1o9e5M5G9XbzU-", "0:900:1650"},
        // Data at 0, audio at 4650, lead-out 9150: MusicBrainz keeps track 1. CDDB: 2 s and 64 s, digits
        // 2 + 10 = 12 = 0x0c; 124 s - 2 s = 122 = 0x7a; 2 tracks. AR, the audio track alone as k = 1:
        // id1 = 4650 + 9150 = 13800 = 0x35e8; id2 = 4650 + 9150 * 2 = 22950 = 0x59a6. CTDB hashes t1's audio.
        ImageIdentities{"cdrdao/data2.toc", "SKfy5kl5vV7uetFR1EG5SGUyF3U-", "1 2 9300 150 4800", "0c007a02",
                        "dBAR-001-000035e8-000059a6-0c007a02.bin", "7NU1SsHmWlZ_L2D3E9aecUE4tZs-", "-0:4650:9150"},
        // Audio at 0, data at 4650 in the same session: MusicBrainz ends the audio at 4650 (offset 4800).
        // CDDB as data2. AR: id1 = 0 + 9150 = 0x23be; id2 = max(0,1) * 1 + 9150 * 2 = 18301 = 0x477d.
        ImageIdentities{"cdrdao/data3.toc", "rBz.1G73zvgjCyVNDuEdA_B9HFc-", "1 1 4800 150", "0c007a02",
                        "dBAR-001-000023be-0000477d-0c007a02.bin", "vWJwLqJV43YD3cBrsxQMIyE_GMk-", "0:-4650:9150"},
        // Data at 0, audio at 4650, data at 9300, lead-out 13800. CDDB: 2 s, 64 s, 126 s, digits
        // 2 + 10 + 9 = 21 = 0x15; 186 s - 2 s = 184 = 0xb8; 3 tracks. AR: id1 = 4650 + 13800 = 18450 = 0x4812;
        // id2 = 4650 + 13800 * 2 = 32250 = 0x7dfa. CTDB hashes data3's audio (4650 frames).
        ImageIdentities{"cdrdao/data4.toc", "d2LJglCm_UXZzzUdpzADLeKXOH8-", "1 2 9450 150 4800", "1500b803",
                        "dBAR-001-00004812-00007dfa-1500b803.bin", "vWJwLqJV43YD3cBrsxQMIyE_GMk-",
                        "-0:4650:-9300:13800"}),
    [](const auto& testCase) {
        std::string name = testCase.param.sheet;
        name = name.substr(name.find('/') + 1);
        return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace tunavox::tool
