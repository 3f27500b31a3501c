/*
 * Answers a disc lookup from a folder of stored replies when it can, and over HTTP when it cannot.
 * Both sources go through ReadReply, so a stored reply is parsed and compared with the disc again
 * whenever it is used. Notes about the cache are gathered separately and moved into whichever
 * answer is returned.
 */
#include "tools/tunavox/AccurateRipLookup.h"

#include "tools/tunavox/TitleCache.h"

#include <cstdio>

namespace tunavox::tool {
namespace {

// The cache keeps text: the reply's bytes go into it as hex digits.
std::string Hex(const std::string& bytes) {
    std::string text;
    // Room for two digits and the terminator.
    char digits[3];
    for (const char byte : bytes) {
        // The cast to uint8_t comes first because char may be signed: 0x80 would widen to ffffff80
        // and be cut to "ff".
        std::snprintf(digits, sizeof digits, "%02x", unsigned(std::uint8_t(byte)));
        text += digits;
    }
    return text;
}

std::optional<std::string> Bytes(const std::string& hex) {
    // Two digits make one byte, so an odd length cannot have come from Hex.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + at, "%2x", &value) != 1) return std::nullopt;
        bytes += char(value);
    }
    return bytes;
}

// The disc's file name up to its last ".bin", or the whole name if it has none.
std::string CacheKey(const AccurateRipId& disc) {
    std::string name = disc.FileName();
    return name.substr(0, name.rfind(".bin"));
}

// The answer a 200 or 404 reply gives; whether it is worth keeping.
bool ReadReply(long status, const std::string& body, const AccurateRipId& disc, AccurateRipAnswer& answer) {
    // A 404 is an answer in itself, so its body is not looked at.
    if (status == 404) {
        answer.kind = AccurateRipAnswer::Kind::UnknownDisc;
        return true;
    }
    auto read = ReadAccurateRipReply(body, disc);
    if (auto* why = std::get_if<std::string>(&read)) {
        answer.kind = AccurateRipAnswer::Kind::NotAsked;
        answer.failure = "AccurateRip's reply was not used: " + *why;
        return false;
    }
    answer.kind = AccurateRipAnswer::Kind::Found;
    answer.records = std::move(std::get<std::vector<AccurateRipRecord>>(read));
    return true;
}

std::optional<AccurateRipAnswer> FromCache(const TitleCache& cache, const AccurateRipId& disc,
                                           std::vector<std::string>& notes) {
    auto cached = cache.Read(CacheKey(disc));
    if (auto* why = std::get_if<std::string>(&cached)) {
        // An empty reason means there is nothing to tell the user, so the lookup goes on to the
        // server without a note.
        if (!why->empty()) notes.push_back(*why);
        return std::nullopt;
    }
    const auto& reply = std::get<CachedReply>(cached);
    AccurateRipAnswer answer;
    const auto body = Bytes(reply.body);
    if (body && ReadReply(reply.status, *body, disc, answer)) return answer;
    // The half-filled answer is dropped here, so its failure text does not reach the answer made
    // from the server's reply.
    notes.push_back("the cached AccurateRip reply for this disc is unusable; asking again");
    return std::nullopt;
}

}  // namespace

std::filesystem::path AccurateRipCacheFolder() { return TitleCache::DefaultFolder() / "accuraterip"; }

AccurateRipAnswer LookUpAccurateRip(const AccurateRipRequest& request, StopSignal& stop) {
    const TitleCache cache(request.cacheFolder);
    std::vector<std::string> notes;
    if (auto answer = FromCache(cache, request.disc, notes)) {
        answer->notes = std::move(notes);
        return *answer;
    }
    StartHttp();
    MusicBrainzClient client(request.server, stop);
    const HttpAnswer reply = client.Get("/" + request.disc.Path());
    AccurateRipAnswer answer;
    if (reply.status != 200 && reply.status != 404) {
        // Status 0 stands for no HTTP reply at all, and the client's own reason is given instead
        // of a number.
        answer.failure = reply.status == 0 ? "AccurateRip could not be asked: " + reply.failure
                                           : "AccurateRip answered HTTP " + std::to_string(reply.status);
    } else if (ReadReply(reply.status, reply.body, request.disc, answer)) {
        // Reached only for a reply that ReadReply accepted. If storing it fails, that becomes a
        // note and the answer still stands.
        const std::string why = cache.Write(CacheKey(request.disc), {reply.status, Hex(reply.body)});
        if (!why.empty()) notes.push_back(why);
    }
    answer.notes = std::move(notes);
    return answer;
}

}  // namespace tunavox::tool
