// A disc image of frame-tagged audio tracks in a temporary folder of its own, removed
// with it. Get() is the disc of most benchmarks: a minute (10.6 MB), written
// once per run.
#pragma once

#include "tools/discmaker/DiscMaker.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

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

    explicit BenchDisc(std::uint32_t frames) : BenchDisc(std::vector<std::uint32_t>{frames}) {}
    // A disc of tracks of the given lengths, in frames.
    explicit BenchDisc(const std::vector<std::uint32_t>& trackFrames) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tunavox-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern;
        discmaker::DiscRecipe recipe;
        recipe.tracks.resize(trackFrames.size());
        for (std::size_t i = 0; i < trackFrames.size(); ++i) recipe.tracks[i].frames = trackFrames[i];
        sheet_ = discmaker::MakeDisc(recipe, folder_ / "bench.cue").cueSheet;
    }
    ~BenchDisc() { std::filesystem::remove_all(folder_); }
    BenchDisc(const BenchDisc&) = delete;
    BenchDisc& operator=(const BenchDisc&) = delete;

private:
    std::filesystem::path folder_;
    std::filesystem::path sheet_;
};
