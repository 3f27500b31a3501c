// What differs between the three builds, in one constexpr record. Shared code
// asks kProfile; platform folders hold what differs in code.
#pragma once

#include "frame/base/BuildTarget.h"

#include <cstdint>
#include <string_view>

enum class Platform { Os4, MorphOs };

struct BuildProfile {
    BuildKind kind;
    Platform platform;

    // Identity.
    std::uint16_t revision;
    std::string_view idString;       // lib_IdString and rt_IdString
    std::string_view versionString;  // "$VER: ..."
    std::int8_t nodePriority;        // ln_Pri
    std::uint8_t residentFlags;      // rt_Flags

    // Drive access: sense bytes requested with every SCSI command, and
    // whether the whole command record is cleared before it is filled.
    std::uint16_t senseLength;
    bool clearsWholeScsiRecord;

    // Streaming sizes, in CD frames.
    std::uint32_t readBlockFrames;
    std::uint32_t writeChunkFrames;
    // Buffers are aligned for the vector byte swap, and the chunk conversion
    // has fast paths for full volume and silence.
    bool alignedBuffers;
    bool conversionFastPaths;

    // Revision 52.6 closes dos.library as it frees its base; 52.7 after.
    bool freeBaseClosesDos;

    // Player engine. READ CD carries the middle byte of its transfer length
    // (blocks of more than 255 frames); PAUSE keeps the block in hand and the
    // read-ahead outstanding; a new Player is linked before its process
    // starts; its record is cleared when allocated; a local port names its
    // task as FindTask(NULL) reports it rather than as exec's ThisTask.
    bool readLengthMiddleByte;
    bool pauseKeepsBlock;
    bool linksPlayerBeforeStart;
    bool clearsPlayerRecord;
    bool localPortAsksFindTask;
};

inline constexpr std::string_view kLibraryName = "tunavox.library";
inline constexpr std::uint16_t kLibraryVersion = 52;
inline constexpr std::string_view kPlayerProcessName = "tunavox.library player process";

inline constexpr BuildProfile kOs4Profile{
    .kind = BuildKind::Os4,
    .platform = Platform::Os4,
    .revision = 7,
    .idString = "tunavox.library 52.7 (23.7.2012)\r\n",
    .versionString = "$VER: tunavox.library 52.7 (23.7.2012)",
    .nodePriority = 0,
    .residentFlags = 0xA0,
    .senseLength = 252,
    .clearsWholeScsiRecord = true,
    .readBlockFrames = 150,
    .writeChunkFrames = 15,
    .alignedBuffers = false,
    .conversionFastPaths = false,
    .freeBaseClosesDos = false,
    .readLengthMiddleByte = false,
    .pauseKeepsBlock = false,
    .linksPlayerBeforeStart = false,
    .clearsPlayerRecord = true,
    .localPortAsksFindTask = false,
};

inline constexpr BuildProfile kMorphOs527Profile{
    .kind = BuildKind::MorphOs527,
    .platform = Platform::MorphOs,
    .revision = 7,
    .idString = "tunavox.library 52.7 (6.1.2014)",
    .versionString = "$VER: tunavox.library 52.7 (6.1.2014)",
    .nodePriority = -5,
    .residentFlags = 0xC8,
    .senseLength = 20,
    .clearsWholeScsiRecord = false,
    .readBlockFrames = 300,
    .writeChunkFrames = 30,
    .alignedBuffers = true,
    .conversionFastPaths = true,
    .freeBaseClosesDos = false,
    .readLengthMiddleByte = true,
    .pauseKeepsBlock = false,
    .linksPlayerBeforeStart = true,
    .clearsPlayerRecord = false,
    .localPortAsksFindTask = false,
};

inline constexpr BuildProfile kMorphOs526Profile{
    .kind = BuildKind::MorphOs526,
    .platform = Platform::MorphOs,
    .revision = 6,
    .idString = "tunavox.library 52.6 (23.12.2011)",
    .versionString = "$VER: tunavox.library 52.6 (23.12.2011)",
    .nodePriority = -5,
    .residentFlags = 0xC8,
    .senseLength = 20,
    .clearsWholeScsiRecord = false,
    .readBlockFrames = 150,
    .writeChunkFrames = 15,
    .alignedBuffers = false,
    .conversionFastPaths = false,
    .freeBaseClosesDos = true,
    .readLengthMiddleByte = false,
    .pauseKeepsBlock = true,
    .linksPlayerBeforeStart = false,
    .clearsPlayerRecord = true,
    .localPortAsksFindTask = true,
};

constexpr const BuildProfile& ProfileFor(BuildKind kind) {
    switch (kind) {
    case BuildKind::Os4: return kOs4Profile;
    case BuildKind::MorphOs527: return kMorphOs527Profile;
    case BuildKind::MorphOs526: return kMorphOs526Profile;
    }
    return kOs4Profile;
}

inline constexpr const BuildProfile& kProfile = ProfileFor(kBuildKind);

// Bytes of one CD-DA frame: 588 stereo pairs of 16-bit samples.
inline constexpr std::uint32_t kFrameBytes = 2352;
// The player's read and output buffers, each of two.
inline constexpr std::uint32_t kReadBufferBytes = kProfile.readBlockFrames * kFrameBytes;
inline constexpr std::uint32_t kOutputBufferBytes = kProfile.writeChunkFrames * kFrameBytes;
