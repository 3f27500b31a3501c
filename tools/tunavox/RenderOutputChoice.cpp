/*
 * Sorts the output argument into one file or one file per track by testing its forms in a fixed
 * order, so split matters only for a plain file name.
 */
#include "tools/tunavox/RenderOutputChoice.h"

#include "tools/tunavox/TrackFileNames.h"

namespace tunavox::tool {

OutputChoice ChooseOutput(const std::string& output, bool split) {
    if (output == "-") return {};
    if (IsNamePattern(output)) {
        // The last slash before the first field divides the two, so "rips/{album}/{number}.flac"
        // gives the folder "rips/" and the pattern "{album}/{number}.flac".
        const std::size_t slash = output.rfind('/', output.find('{'));
        if (slash == std::string::npos) return {OutputChoice::Form::TrackFiles, ".", output};
        return {OutputChoice::Form::TrackFiles, output.substr(0, slash + 1), output.substr(slash + 1)};
    }
    if (output.ends_with('/') || std::filesystem::is_directory(output)) {
        return {OutputChoice::Form::TrackFiles, output, kDefaultTrackPattern};
    }
    if (!split) return {};
    // "disc.flac" split: "disc 01.flac", "disc 02.flac", … beside it.
    const std::filesystem::path path(output);
    // A bare "disc.flac" has no parent path, so its tracks go to ".".
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    return {OutputChoice::Form::TrackFiles, folder, path.stem().string() + " {number:02}" + path.extension().string()};
}

}  // namespace tunavox::tool
