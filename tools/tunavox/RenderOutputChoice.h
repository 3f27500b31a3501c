// Where a render's audio goes, as --output and --split choose: one file (a
// WAV or FLAC file, or the WAV stream on standard output), or one file a
// track in a folder, named by a pattern.
#pragma once

#include <filesystem>
#include <string>

namespace tunavox::tool {

struct OutputChoice {
    enum class Form { WholeFile, TrackFiles } form = Form::WholeFile;
    std::filesystem::path folder;  // track files: the folder they go in
    std::string pattern;           // track files: their names in it
};

// "-" and a file name are one file; a folder (one that exists, or a name
// ending in '/') takes the default pattern; a pattern's folder is what comes
// before its first field; a file name with --split names the tracks after
// it.
OutputChoice ChooseOutput(const std::string& output, bool split);

}  // namespace tunavox::tool
