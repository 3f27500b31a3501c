/*
 * Turns checksums and AccurateRip's answer into text and an exit status. ReportRip writes a line
 * for each track while it tallies the verdicts, then closes with the outcome drawn from that
 * tally. RipLog puts the drive and the disc's IDs above those same lines, so screen and log agree,
 * and WriteRipLog stores the text. Both ReportRip, when the disc was found, and RipLog need
 * facts.disc to be set.
 */
#include "tools/tunavox/RipReport.h"

#include "tools/tunavox/DiscIdentity.h"
#include "tools/tunavox/ExitStatus.h"

#include <cstdio>
#include <fstream>

namespace tunavox::tool {
namespace {

std::string Hex8(std::uint32_t value) {
    // Eight digits and the terminating null; leading zeros are kept, so 0x1a2b becomes 00001a2b.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", unsigned(value));
    return text;
}

std::string DescribeOffset(const ReadOffset& offset) {
    switch (offset.source) {
    case ReadOffset::Source::CommandLine: return std::to_string(offset.samples) + " samples (--offset)";
    case ReadOffset::Source::Settings: return std::to_string(offset.samples) + " samples (from the settings file)";
    case ReadOffset::Source::Unknown: break;
    }
    return "unknown (none applied)";
}

std::string TrackLine(const ChecksummedTrack& checked, const std::string& verdict) {
    const RenderTrack& track = checked.track;
    const TrackChecksums& sums = checked.sums;
    // With six-digit addresses the text takes 100 characters, so the buffer has room to spare. The
    // verdict has no fixed length and is therefore appended as a string.
    char line[160];
    std::snprintf(line, sizeof line, "Track %2u  LBA %6u-%6u  AccurateRip v1 %s v2 %s  CRC32 %s  skip-zero %s",
                  track.number, unsigned(track.start), unsigned(track.start + track.frames - 1),
                  Hex8(sums.accurateRipV1).c_str(), Hex8(sums.accurateRipV2).c_str(), Hex8(sums.crc32).c_str(),
                  Hex8(sums.crc32SkipZero).c_str());
    return verdict.empty() ? std::string(line) : line + ("  " + verdict);
}

// What stands in a track's line when AccurateRip cannot judge it.
std::optional<std::string> Unjudged(const ChecksummedTrack& checked) {
    // Tested first, so a partial track that also broke off is called incomplete.
    if (!checked.complete) return "incomplete: not judged";
    if (!checked.track.whole) return "part of the track: not judged";
    return std::nullopt;
}

// Counts only the tracks that were compared with the database. A verdict that is neither Accurate
// nor NoMatch raises `judged` alone, so the other two need not add up to it.
struct Tally {
    unsigned accurate = 0, mismatched = 0, judged = 0;
};

std::string Outcome(const std::optional<AccurateRipAnswer>& answer, const Tally& tally, const RipFacts& facts) {
    if (!answer) return "AccurateRip: not asked (add --verify, or put 'online = yes' in the settings file)";
    switch (answer->kind) {
    case AccurateRipAnswer::Kind::UnknownDisc: return "AccurateRip: the disc is not in the database";
    // The reason the lookup gave stands as the whole outcome line.
    case AccurateRipAnswer::Kind::NotAsked: return answer->failure;
    case AccurateRipAnswer::Kind::Found: break;
    }
    std::string line =
        "AccurateRip: " + std::to_string(tally.accurate) + " of " + std::to_string(tally.judged) + " tracks accurate";
    // An unapplied offset shifts the samples and so changes the checksums, which makes it a likely
    // cause of mismatches; with none there is nothing to hint at.
    if (facts.offset.source == ReadOffset::Source::Unknown && tally.mismatched > 0) {
        line += "; the drive's read offset is unknown: give it with --offset N (and --save-offset to keep it)";
    }
    return line;
}

}  // namespace

RipReport ReportRip(const RipFacts& facts, const std::vector<ChecksummedTrack>& tracks,
                    const std::optional<AccurateRipAnswer>& answer) {
    RipReport report;
    Tally tally;
    const bool found = answer && answer->kind == AccurateRipAnswer::Kind::Found;
    for (const ChecksummedTrack& checked : tracks) {
        std::string verdict;
        if (const auto why = Unjudged(checked)) {
            verdict = *why;
        } else if (found) {
            // The records are indexed from the disc's first track: on a disc that starts at number
            // 3, track 5 has index 2.
            const TrackVerdict match =
                MatchTrack(answer->records, checked.track.number - facts.disc->firstTrackNumber, checked.sums);
            verdict = DescribeVerdict(match);
            ++tally.judged;
            tally.accurate += match.kind == TrackVerdict::Kind::Accurate;
            tally.mismatched += match.kind == TrackVerdict::Kind::NoMatch;
        }
        report.lines.push_back(TrackLine(checked, verdict));
    }
    if (answer) {
        for (const std::string& note : answer->notes) report.lines.push_back(note);
    }
    // Said only when there is an answer, because the offset matters for comparing with other
    // people's rips.
    if (facts.offset.source == ReadOffset::Source::Unknown && answer) {
        report.lines.push_back("The drive's read offset is unknown; the checksums are of the audio as it read it");
    }
    report.lines.push_back(Outcome(answer, tally, facts));
    // The two cases cannot meet: the tally stays at zero unless the disc was found. An unknown
    // disc, or a render that was not to be verified, keeps status 0.
    if (answer && answer->kind == AccurateRipAnswer::Kind::NotAsked) report.status = kExitNotVerified;
    else if (tally.mismatched > 0) report.status = kExitNotAccurate;
    return report;
}

std::string RipLog(const RipFacts& facts, const RipReport& report) {
    std::string log = "tunavox render log\n\n";
    log += "Drive: " + facts.drive + (facts.model.empty() ? "" : " (" + facts.model + ")") + "\n";
    log += "Read offset: " + DescribeOffset(facts.offset) + "\n";
    const IdentityToc toc = IdentityTocOf(*facts.disc);
    // The MusicBrainz and AccurateRip IDs may not exist for a disc, and their lines are then left
    // out; the CDDB ID always has one.
    if (const auto id = MusicBrainzDiscId(toc)) log += "MusicBrainz disc ID: " + id->id + "\n";
    log += "CDDB ID: " + FormatCddbId(CddbDiscId(toc)) + "\n";
    if (const auto id = AccurateRipDiscId(toc)) log += "AccurateRip ID: " + id->FileName() + "\n";
    log += "\n";
    for (const std::string& line : report.lines) log += line + "\n";
    return log;
}

std::string WriteRipLog(const std::filesystem::path& path, const std::string& text) {
    // An earlier log at this path is replaced, and binary mode keeps the line ends as they are in
    // `text`.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // The one check covers everything: a failed open or write leaves the stream in a failed state,
    // and flushing brings out errors that buffering had held back.
    if (!file.flush()) return "cannot write the log " + path.string();
    return {};
}

}  // namespace tunavox::tool
