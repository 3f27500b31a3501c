#include "tools/tunavox/DiscIdentity.h"

#include "tools/tunavox/CryptoLibrary.h"

#include <discid/discid.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace tunavox::tool {
namespace {

constexpr unsigned kMaxTrackNumber = 99;
constexpr std::size_t kCtdbEntries = 100;

// MusicBrainz and CDDB count sectors from MSF 00:00:00, two seconds before LBA 0.
std::uint32_t Offset(std::uint32_t lba) { return lba + kMsfLbaOffset; }

// The part of the disc that MusicBrainz and CTDB take for its audio: up to
// the last audio track, and where that track's audio ends.
struct AudioPart {
    std::size_t last = 0;  // index of the last track kept
    std::int64_t end = 0;  // LBA where the audio ends; below 0 on a broken table
};

// The audio part. On an enhanced CD the audio ends the session gap before
// the data track; a table whose audio would end before its last track
// starts loses that track, and the audio ends the gap before it, as
// MusicBrainz's reader does.
std::optional<AudioPart> AudioPartOf(const IdentityToc& toc) {
    const auto& tracks = toc.tracks;
    const auto lastAudio = std::find_if(tracks.rbegin(), tracks.rend(), [](const TocEntry& t) { return !t.data; });
    if (lastAudio == tracks.rend()) return std::nullopt;
    AudioPart part{std::size_t(tracks.rend() - lastAudio) - 1, 0};
    const std::size_t next = part.last + 1;
    const bool enhanced = next < tracks.size() && tracks[next].data && toc.dataSessionStart == tracks[next].lba;
    const std::int64_t gap = enhanced ? kDataSessionGap : 0;
    const auto endBefore = [&](std::size_t track) {
        return track == tracks.size() ? std::int64_t{toc.leadOut} : std::int64_t{tracks[track].lba} - gap;
    };
    part.end = endBefore(next);
    while (part.end < std::int64_t{tracks[part.last].lba}) {
        if (part.last == 0) return std::nullopt;
        part.end = endBefore(part.last--);
    }
    return part;
}

std::string Hex(const char* format, std::uint32_t value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

// SHA-1 of the text in MusicBrainz's base64: the standard alphabet with
// '+', '/' and '=' written '.', '_' and '-', so the ID fits in a URL. Empty,
// after one line on standard error, without libcrypto.
std::string Sha1Base64(const std::string& text) {
    const CryptoLibrary* crypto = Crypto();
    if (!crypto) {
        static std::once_flag told;
        std::call_once(told, [] {
            std::fprintf(stderr, "tunavox: %s could not be loaded, so no CTDB ID; install libssl3\n", kCryptoSoname);
        });
        return {};
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestSize = 0;
    if (crypto->digest(text.data(), text.size(), digest.data(), &digestSize, crypto->sha1(), nullptr) != 1) return {};
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> encoded{};
    const int length = crypto->encodeBlock(encoded.data(), digest.data(), int(digestSize));
    std::string id(encoded.begin(), encoded.begin() + length);
    std::replace(id.begin(), id.end(), '+', '.');
    std::replace(id.begin(), id.end(), '/', '_');
    std::replace(id.begin(), id.end(), '=', '-');
    return id;
}

unsigned DigitSum(std::uint32_t value) {
    unsigned sum = 0;
    for (; value > 0; value /= 10) sum += value % 10;
    return sum;
}

using DiscIdHandle = std::unique_ptr<DiscId, decltype(&discid_free)>;

}  // namespace

IdentityToc IdentityTocOf(const DiscLayout& disc) {
    IdentityToc identity;
    for (unsigned track = 1; track <= disc.toc.TrackCount; ++track) {
        identity.tracks.push_back(
            {disc.Number(track), disc.toc.StartLBA[track - 1], disc.toc.DataTrack[track - 1] != 0});
    }
    identity.leadOut = disc.toc.StartLBA[disc.toc.TrackCount];
    if (disc.lastSessionStart) {
        const auto opening = std::find_if(identity.tracks.begin(), identity.tracks.end(),
                                          [&](const TocEntry& t) { return t.lba == *disc.lastSessionStart; });
        if (opening != identity.tracks.end() && opening->data) identity.dataSessionStart = opening->lba;
    }
    return identity;
}

// The tracks from the disc's first (a data track too) to its last audio
// track, ending where the audio ends; libdiscid checks the table and hashes it.
std::optional<MusicBrainzId> MusicBrainzDiscId(const IdentityToc& toc) {
    const std::optional<AudioPart> audio = AudioPartOf(toc);
    if (!audio) return std::nullopt;
    std::array<int, kMaxTrackNumber + 1> offsets{};
    offsets[0] = int(audio->end + kMsfLbaOffset);
    for (std::size_t i = 0; i <= audio->last; ++i) {
        if (toc.tracks[i].number < 1 || toc.tracks[i].number > kMaxTrackNumber) return std::nullopt;
        offsets[toc.tracks[i].number] = int(Offset(toc.tracks[i].lba));
    }
    const DiscIdHandle disc(discid_new(), discid_free);
    if (!disc) return std::nullopt;
    const int first = int(toc.tracks.front().number);
    const int last = int(toc.tracks[audio->last].number);
    if (!discid_put(disc.get(), first, last, offsets.data())) return std::nullopt;
    return MusicBrainzId{discid_get_id(disc.get()), discid_get_toc_string(disc.get())};
}

// Every track counts, data tracks too, and the time runs to the real
// lead-out: the servers' ID, which libdiscid's own differs from on an
// enhanced CD.
std::uint32_t CddbDiscId(const IdentityToc& toc) {
    if (toc.tracks.empty()) return 0;
    unsigned digits = 0;
    for (const TocEntry& track : toc.tracks) digits += DigitSum(Offset(track.lba) / kFramesPerSecond);
    const std::uint32_t seconds =
        Offset(toc.leadOut) / kFramesPerSecond - Offset(toc.tracks.front().lba) / kFramesPerSecond;
    return (digits % 255) << 24 | seconds << 8 | std::uint32_t(toc.tracks.size());
}

std::string FormatCddbId(std::uint32_t id) { return Hex("%08x", id); }

std::string AccurateRipId::FileName() const {
    std::array<char, 48> name{};
    std::snprintf(name.data(), name.size(), "dBAR-%03u-%08x-%08x-%08x.bin", audioTracks, id1, id2, cddb);
    return name.data();
}

std::string AccurateRipId::Path() const {
    const std::string hex = Hex("%08x", id1);
    return std::string{hex[7], '/', hex[6], '/', hex[5], '/'} + FileName();
}

// The audio tracks alone, numbered among themselves, up to the real
// lead-out; a track at LBA 0 weighs as if at 1. Sums wrap at 2^32.
std::optional<AccurateRipId> AccurateRipDiscId(const IdentityToc& toc) {
    AccurateRipId ar;
    for (const TocEntry& track : toc.tracks) {
        if (track.data) continue;
        ++ar.audioTracks;
        ar.id1 += track.lba;
        ar.id2 += std::max<std::uint32_t>(track.lba, 1) * ar.audioTracks;
    }
    if (ar.audioTracks == 0) return std::nullopt;
    ar.id1 += toc.leadOut;
    ar.id2 += toc.leadOut * (ar.audioTracks + 1);
    ar.cddb = CddbDiscId(toc);
    return ar;
}

// The audio tracks' distances from the first audio track, then the audio
// end's, as 100 upper-case hex numbers; the lookup names every track.
std::optional<CtdbId> CtdbTocId(const IdentityToc& toc) {
    const std::optional<AudioPart> audio = AudioPartOf(toc);
    if (!audio) return std::nullopt;
    std::vector<std::uint32_t> audioStarts;
    for (std::size_t i = 0; i <= audio->last; ++i) {
        if (!toc.tracks[i].data) audioStarts.push_back(toc.tracks[i].lba);
    }
    if (audioStarts.empty()) return std::nullopt;
    const std::uint32_t base = audioStarts.front();
    std::string text;
    for (std::size_t i = 1; i < audioStarts.size(); ++i) text += Hex("%08X", audioStarts[i] - base);
    text += Hex("%08X", std::uint32_t(audio->end) - base);
    text.resize(kCtdbEntries * 8, '0');

    std::string lookup;
    for (const TocEntry& track : toc.tracks) lookup += (track.data ? "-" : "") + std::to_string(track.lba) + ":";
    lookup += std::to_string(toc.leadOut);
    std::string id = Sha1Base64(text);
    if (id.empty()) return std::nullopt;
    return CtdbId{std::move(id), lookup};
}

}  // namespace tunavox::tool
