/*
 * Keeps one JSON file per disc ID and checks it strictly before use. Read and Write both refuse an
 * ID that fails SafeName before FileOf builds a path from it. Read hands back a reply only when
 * format, disc ID, status and body all pass; otherwise it returns text, empty for a plain miss.
 * Write fills a temporary file and then renames it over the final name.
 */
#include "tools/tunavox/TitleCache.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tunavox::tool {
namespace {

constexpr int kFormat = 1;
// 8 << 20 is 8,388,608 bytes; a file of exactly that size is still read.
constexpr std::uintmax_t kLargestFile = 8 << 20;

// A disc ID is 28 characters of MusicBrainz's base64 ('.', '_', '-' for
// '+', '/', '='), so it is a safe file name; anything else is refused.
bool SafeName(const std::string& discId) {
    if (discId.empty() || discId.size() > 64) return false;
    for (const char c : discId) {
        // The cast matters because std::isalnum is undefined for a negative char. A '/' fails
        // here, so an ID cannot reach into another folder.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    }
    return discId.front() != '.';
}

}  // namespace

std::filesystem::path TitleCache::DefaultFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, or the cache would move with the working directory.
    if (cache && *cache == '/') return std::filesystem::path(cache) / "tunavox";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/tmp") / ".cache" / "tunavox";
}

std::filesystem::path TitleCache::FileOf(const std::string& discId) const { return folder_ / (discId + ".json"); }

std::variant<CachedReply, std::string> TitleCache::Read(const std::string& discId) const {
    if (!SafeName(discId)) return std::string();
    const std::filesystem::path file = FileOf(discId);
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) return std::string();
    const std::string problem = "the cached answer " + file.string();
    if (size > kLargestFile) return problem + " is too large; asking again";
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    // The false turns exceptions off: bad JSON comes back as a discarded value, tested next.
    const nlohmann::json kept = nlohmann::json::parse(text.str(), nullptr, false);
    if (kept.is_discarded() || !kept.is_object()) return problem + " is damaged; asking again";
    const auto format = kept.find("format");
    // The type is tested first because the library compares numbers by value, so 1.0 would
    // otherwise equal 1.
    if (format == kept.end() || !format->is_number_integer() || *format != kFormat)
        return problem + " is of another format; asking again";
    const auto id = kept.find("discId");
    if (id == kept.end() || *id != discId) return problem + " is for another disc; asking again";
    const auto status = kept.find("status");
    const auto body = kept.find("body");
    if (status == kept.end() || !status->is_number_integer() || (*status != 200 && *status != 404) ||
        body == kept.end() || !body->is_string())
        return problem + " is damaged; asking again";
    return CachedReply{status->get<long>(), body->get<std::string>()};
}

std::string TitleCache::Write(const std::string& discId, const CachedReply& reply) const {
    if (!SafeName(discId)) return "the disc ID is not a file name";
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return "cannot make " + folder_.string() + ": " + error.message();
    const nlohmann::json kept{{"format", kFormat}, {"discId", discId}, {"status", reply.status}, {"body", reply.body}};
    const std::filesystem::path file = FileOf(discId);
    // The process ID keeps two running programs from writing the same temporary file, which lies
    // beside the final one so that the rename stays within one folder.
    const std::filesystem::path temporary = file.string() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << kept.dump();
        // A failed open or write leaves the stream in a failed state, so this one test catches
        // either.
        if (!stream.flush()) {
            std::filesystem::remove(temporary, error);
            return "cannot write " + temporary.string();
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (!error) return {};
    std::filesystem::remove(temporary, error);
    return "cannot keep the answer in " + file.string();
}

}  // namespace tunavox::tool
