// A program's view of the library for the API suites: the library opened
// and called through the doors of its build, the capture ahi.device, and
// image drives holding discs the suite makes.
#pragma once

#include "devices/drive/DeviceRequest.h"
#include "devices/drive/DriveTestSupport.h"
#include "platform/Platform.h"
#include "player/CapturedAudio.h"
#include "player/Player.h"
#include "player/PlayerRegistry.h"
#include "player/TaggedDrive.h"
#include "support/LibraryBase.h"
#include "support/LoadedLibrary.h"
#include "system/devices/drive/DriveImage.h"
#include "system/exec/Tasks.h"
#include "tools/common/ProgramSystem.h"
#include "tools/discmaker/DiscMaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace apitest {

using tunavox::Slot;

// The system the program is built for, as the build tells it.
#if defined(TUNAVOX_PROGRAM_AMIGAOS4)
inline constexpr bool kOs4 = true;
#else
inline constexpr bool kOs4 = false;
#endif

// Audio tracks of the given lengths in frames, from LBA 0 on; the first
// track's INDEX 01 after a pregap of firstPregap frames.
inline discmaker::DiscRecipe AudioDisc(std::vector<std::uint32_t> lengths, std::uint32_t firstPregap = 0) {
    discmaker::DiscRecipe recipe;
    for (std::uint32_t frames : lengths) {
        discmaker::TrackRecipe track;
        track.frames = frames;
        recipe.tracks.push_back(track);
    }
    if (!recipe.tracks.empty()) recipe.tracks[0].index0Frames = firstPregap;
    return recipe;
}

inline discmaker::DiscRecipe DataDisc(std::uint32_t frames) {
    discmaker::DiscRecipe recipe;
    discmaker::TrackRecipe track;
    track.type = discmaker::TrackType::Mode1;
    track.frames = frames;
    recipe.tracks.push_back(track);
    return recipe;
}

class ApiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(audio_.Added());
        ASSERT_TRUE(library_.Loaded());
    }

    void TearDown() override {
        audio_.Release();
        // MorphOS players live until CDStop, and the library does not go
        // while one does.
        if (!kOs4 && library_.Loaded()) {
            for (auto& request : requests_) Door().Call<Slot::CDStop>(request->Std());
        }
        for (ULONG unit : units_) drive::EjectImage(unit);
    }

    const LibraryDoor& Door() { return library_.Door(); }
    Library* Base() { return library_.Base(); }

    // Makes the disc and puts it into the image drive's unit.
    discmaker::MadeDisc Insert(ULONG unit, const discmaker::DiscRecipe& recipe) {
        const auto made = discmaker::MakeDisc(recipe, folder_ / ("unit" + std::to_string(unit) + ".cue"));
        EXPECT_FALSE(drive::InsertImage(unit, made.cueSheet).has_value());
        units_.push_back(unit);
        return made;
    }
    void AddEmptyUnit(ULONG unit) {
        drive::SystemImageDrive().AddEmptyUnit(unit);
        units_.push_back(unit);
    }

    // A drive request opened on the unit of the image drive.
    IOStdReq* OpenDrive(ULONG unit) {
        requests_.push_back(std::make_unique<drivetest::DeviceRequest>());
        EXPECT_EQ(requests_.back()->Open(drive::DriveImage::kName, unit), 0);
        return requests_.back()->Std();
    }

    // A drive request opened on the scripted drive's unit of TaggedDrive,
    // for a disc the image drive cannot hold.
    IOStdReq* OpenScriptedDrive() {
        requests_.push_back(std::make_unique<drivetest::DeviceRequest>());
        EXPECT_EQ(requests_.back()->Open(drive::DriveScripted::kName, tunavox::test::TaggedDrive::kUnit), 0);
        return requests_.back()->Std();
    }

    // Returns once the drive's player sleeps on its command port alone,
    // which it does only while it does not play.
    void AwaitPlayerIdle(IOStdReq* request) {
        TunavoxBase* base = TunavoxBaseOf(library_.Base());
        platform::ObtainSemaphoreShared(base, base->PlayerSemaphore);
        Player* player = FindPlayer(base, request);
        Task* task = player ? &player->Process->pr_Task : nullptr;
        const ULONG commandSignal = player ? 1u << AsPort(player->CommandPort)->mp_SigBit : 0;
        platform::ReleaseSemaphore(base, base->PlayerSemaphore);
        ASSERT_NE(task, nullptr) << "the drive has no player";
        exec::AwaitRunStates([&] { return exec::SleepingOnSignals(task) == commandSignal; });
    }
    // The command port is a pointer in the AmigaOS 4 record and held in
    // the MorphOS one.
    static MsgPort* AsPort(MsgPort* port) { return port; }
    static MsgPort* AsPort(MsgPort& port) { return &port; }

    // Runs a call that reaches a player held in its wait for the older audio
    // chunk. Another task lets one chunk finish each time the call waits for
    // the player (and not for a drive), so the player takes the command
    // after one more step. The call itself runs on this task, which owns
    // the drive requests' reply ports.
    template <typename Call> auto WhileHeld(Call call) {
        Task* caller = exec::FindTask(nullptr);
        const ULONG driveSignals = DriveSignals();
        std::atomic<bool> done{false};
        std::thread allower([&] {
            for (;;) {
                exec::AwaitRunStates([&] { return done || WaitsForPlayer(caller, driveSignals); });
                if (done) return;
                const std::size_t queued = QueuedWrites();
                audio_.Allow(1);
                exec::AwaitRunStates([&] { return done || QueuedWrites() > queued; });
            }
        });
        auto result = call();
        done = true;
        Poke();
        allower.join();
        // Credits the call did not need are taken back.
        audio_.Hold(0);
        return result;
    }

    ULONG DriveSignals() {
        ULONG signals = 0;
        for (auto& request : requests_) signals |= 1u << request->Std()->io_Message.mn_ReplyPort->mp_SigBit;
        return signals;
    }

    static bool WaitsForPlayer(Task* task, ULONG driveSignals) {
        const ULONG waitingFor = exec::SleepingOnSignals(task);
        return waitingFor != 0 && (waitingFor & driveSignals) == 0;
    }

    std::size_t QueuedWrites() {
        std::size_t queued = 0;
        for (std::size_t n = 0; n < audio_.Openings(); ++n) queued += audio_.Opening(n).Queued();
        return queued;
    }

    // Makes AwaitRunStates look again.
    static void Poke() { exec::NoteRunStateObservers(); }

    // Declared before the library so that they outlive it: its expunge may
    // end players that still play into the audio device from these drives.
    tunavox::test::CapturedAudio audio_;
    drivetest::TempDirectory folder_;
    std::vector<ULONG> units_;
    std::vector<std::unique_ptr<drivetest::DeviceRequest>> requests_;
    LoadedLibrary library_;
};

}  // namespace apitest
