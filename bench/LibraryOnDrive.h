// The library as a program of the build calls it, through its doors, with a
// request opened on an image drive that holds the benchmarks' disc. The
// library's players play to the audio output named when it is loaded.
#pragma once

#include "devices/drive/DeviceRequest.h"
#include "tools/common/LibrarySession.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

class LibraryOnDrive {
public:
    static constexpr ULONG kUnit = 1;

    // output is an audio setting ("null", "pulse"); ahi.device opens it for
    // the players this library starts.
    explicit LibraryOnDrive(const std::string& output);
    // The same with the disc of the given sheet in the drive.
    LibraryOnDrive(const std::string& output, const std::filesystem::path& sheet);
    // Stops the drive's player first: a MorphOS player ends only so.
    ~LibraryOnDrive();
    LibraryOnDrive(const LibraryOnDrive&) = delete;
    LibraryOnDrive& operator=(const LibraryOnDrive&) = delete;

    // What went wrong while setting up, or empty.
    const std::string& Problem() const { return problem_; }
    const LibraryDoor& Door() const { return library_.Door(); }
    IOStdReq* Drive() { return request_.Std(); }

    // The disc's first frame, and the player's play position (CDTitleTime);
    // none when CDTitleTime fails.
    ULONG FirstFrame() const { return firstFrame_; }
    std::optional<ULONG> Position();
    // Gives the drive a player that has played a little and now waits for
    // commands. False when it could not.
    bool StartIdlePlayer();
    // Whether a player process of the library lives.
    static bool PlayerLives();
    // CPU time the drive's unit has spent on its own thread so far.
    static std::optional<std::chrono::nanoseconds> DriveCpuTime();

private:
    drivetest::DeviceRequest request_;
    LibrarySession library_;
    ULONG firstFrame_ = 0;
    std::string problem_;
};
