// MusicBrainz's disc-ID reply reader on any bytes, for a disc of three
// tracks: it gives an answer or a reason, never more than the disc's
// tracks, a chosen release among those it lists, and texts that are
// bounded, valid UTF-8 and free of control characters.
#include "fuzz/FuzzCheck.h"
#include "tools/tunavox/CdText.h"
#include "tools/tunavox/MusicBrainzReply.h"

#include <string>
#include <string_view>

namespace {

using namespace tunavox::tool;

const MusicBrainzId kDisc{"kJpRfNEYuE8aWEAUnqIJ8KpRXjc-", "2 4 4650 150 1650 3150"};
constexpr unsigned kFirstTrack = 2;
constexpr unsigned kTracks = 3;

// Shown as it is: nothing the reader would replace, no C0 control or DEL.
bool Showable(const std::string& text) {
    bool replaced = false;
    if (ShownUtf8Text(text, text.size(), replaced) != text || replaced) return false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return text.size() <= kLongestOnlineText;
}

void CheckAnswer(const MusicBrainzAnswer& answer) {
    FUZZ_EXPECT(!answer.releases.empty() && answer.releases.size() <= kMostReleases);
    FUZZ_EXPECT(answer.chosen < answer.releases.size());
    FUZZ_EXPECT(!answer.text.source.empty());
    FUZZ_EXPECT(Showable(answer.text.album) && Showable(answer.text.artist));
    FUZZ_EXPECT(answer.text.tracks.size() <= kTracks);
    for (const auto& [number, track] : answer.text.tracks) {
        FUZZ_EXPECT(number >= kFirstTrack && number < kFirstTrack + kTracks);
        FUZZ_EXPECT(Showable(track.title) && Showable(track.performer));
    }
    for (const ReleaseCandidate& release : answer.releases) {
        FUZZ_EXPECT(release.tracks >= 1 && release.tracks <= kTracks);
        FUZZ_EXPECT(Showable(release.title) && Showable(release.artist) && Showable(release.id));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto read = ReadMusicBrainzReply(body, kDisc);
    if (const auto* answer = std::get_if<MusicBrainzAnswer>(&read)) {
        CheckAnswer(*answer);
        (void)DescribeRelease(answer->releases[answer->chosen]);
    } else {
        FUZZ_EXPECT(!std::get<std::string>(read).empty());
    }
    return 0;
}
