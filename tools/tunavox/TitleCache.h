// MusicBrainz's answers kept on disk, one file per disc ID, so that a disc
// is looked up once. A file holds its format's version, the disc ID and the
// server's status and reply as they came; it is written to a temporary file
// and renamed, so a reader sees a whole file or none.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace tunavox::tool {

struct CachedReply {
    long status = 0;  // 200 or 404
    std::string body;
};

class TitleCache {
public:
    // The folder $XDG_CACHE_HOME/tunavox, else ~/.cache/tunavox.
    static std::filesystem::path DefaultFolder();

    explicit TitleCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The kept reply for `discId`; an empty string when there is none, or
    // why the file there was not used.
    std::variant<CachedReply, std::string> Read(const std::string& discId) const;
    // Keeps the reply; why not, when it could not be written.
    std::string Write(const std::string& discId, const CachedReply& reply) const;

private:
    std::filesystem::path FileOf(const std::string& discId) const;

    std::filesystem::path folder_;
};

}  // namespace tunavox::tool
