// A disc image of one audio track in a temporary folder of its own, removed
// with it. Get() is the disc of most benchmarks: a minute (10.6 MB), written
// once per run.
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
        static BenchDisc disc(kFrames);
        return disc;
    }
    const std::filesystem::path& Folder() const { return folder_; }
    const std::filesystem::path& Sheet() const { return sheet_; }
    std::filesystem::path Bin() const { return folder_ / "bench.bin"; }

    explicit BenchDisc(std::uint32_t frames) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tunavox-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
        discmaker::DiscRecipe recipe;
        recipe.tracks.resize(1);
        recipe.tracks[0].frames = frames;
        sheet_ = discmaker::MakeDisc(recipe, folder_ / "bench.cue").cueSheet;
    }
    ~BenchDisc() { std::filesystem::remove_all(folder_); }
    BenchDisc(const BenchDisc&) = delete;
    BenchDisc& operator=(const BenchDisc&) = delete;

private:
    std::filesystem::path folder_;
    std::filesystem::path sheet_;
};
