// The disc of the benchmarks: one audio track of a minute (10.6 MB), written
// once per run into a temporary folder and removed at exit.
#pragma once

#include "tools/discmaker/DiscMaker.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class BenchDisc {
public:
    static constexpr std::uint32_t kFrames = 4500;

    static const BenchDisc& Get() {
        static BenchDisc disc;
        return disc;
    }
    const std::filesystem::path& Sheet() const { return sheet_; }
    std::filesystem::path Bin() const { return sheet_.parent_path() / "bench.bin"; }

private:
    BenchDisc() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tunavox-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
        discmaker::DiscRecipe recipe;
        recipe.tracks.resize(1);
        recipe.tracks[0].frames = kFrames;
        sheet_ = discmaker::MakeDisc(recipe, folder_ / "bench.cue").cueSheet;
    }
    ~BenchDisc() { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    std::filesystem::path sheet_;
};
