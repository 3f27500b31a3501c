// A loaded library, the capture ahi.device, and the library's own routines
// driven as the API functions will drive them: look-ups and commands under
// the shared hold of the player-list semaphore, creation and ending under
// the exclusive hold.
#pragma once

#include "devices/drive/DeviceRequest.h"
#include "frame/base/BuildProfile.h"
#include "platform/Platform.h"
#include "player/CapturedAudio.h"
#include "player/CommandChannel.h"
#include "player/PlayerRegistry.h"
#include "support/LibraryBase.h"
#include "support/LoadedLibrary.h"
#include "system/exec/FaultInjection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>

namespace tunavox::test {

inline constexpr ULONG kNoFrame = PLAYER_NO_FRAME;
// The build's read block and audio chunk, in frames.
inline constexpr ULONG kBlock = kProfile.readBlockFrames;
inline constexpr ULONG kChunk = kProfile.writeChunkFrames;

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(audio_.Added());
        ASSERT_TRUE(library_.Loaded());
    }
    void TearDown() override {
        KillAll();
        exec::faults::Reset();
    }

    TunavoxBase* Base() { return TunavoxBaseOf(library_.Base()); }

    // The drive's Player, made if it has none (null when that fails).
    Player* Start(IOStdReq* request) {
        platform::ObtainSemaphore(Base(), Base()->PlayerSemaphore);
        Player* player = FindPlayer(Base(), request);
        if (!player) player = NewPlayer(Base(), request);
        platform::ReleaseSemaphore(Base(), Base()->PlayerSemaphore);
        return player;
    }

    // One exchange with the drive's player; nothing when it has none.
    std::optional<PlayerCommandBlock> Send(IOStdReq* request, ULONG command, ULONG param1 = 0, ULONG param2 = 0,
                                           ULONG param3 = 0) {
        PlayerCommandBlock block{command, param1, param2, param3};
        platform::ObtainSemaphoreShared(Base(), Base()->PlayerSemaphore);
        const ULONG delivered = DoPlayerCommand(Base(), FindPlayer(Base(), request), &block);
        platform::ReleaseSemaphore(Base(), Base()->PlayerSemaphore);
        if (!delivered) return std::nullopt;
        return block;
    }
    UWORD Status(IOStdReq* request) {
        const auto reply = Send(request, PLAYER_CMD_STATUS);
        return reply ? Playing(*reply) : 0xFFFF;
    }
    // The playing flag of a STATUS reply: the first two bytes of Param1.
    static UWORD Playing(const PlayerCommandBlock& reply) {
        UWORD playing;
        std::memcpy(&playing, &reply.Param1, sizeof playing);
        return playing;
    }
    // Asks STATUS until the player is idle. Between two questions it waits
    // until the player has gone to sleep, so that it cannot serve a stream
    // of questions in one pass without streaming in between.
    void AwaitIdle(IOStdReq* request) {
        Task* task = &FindPlayer(Base(), request)->Process->pr_Task;
        for (int pass = 0; pass < 16 && Status(request) != 0; ++pass) {
            exec::AwaitRunStates([task] { return std::atomic_ref<UBYTE>(task->tc_State).load() == TS_WAIT; });
        }
        EXPECT_EQ(Status(request), 0);
    }
    // Returns once the drive's player sleeps on its command port alone,
    // which it does only while it does not play.
    void AwaitPlayerAtRest(IOStdReq* request) {
        platform::ObtainSemaphoreShared(Base(), Base()->PlayerSemaphore);
        Player* player = FindPlayer(Base(), request);
        Task* task = player ? &player->Process->pr_Task : nullptr;
        const ULONG commandSignal = player ? 1u << AsPort(player->CommandPort)->mp_SigBit : 0;
        platform::ReleaseSemaphore(Base(), Base()->PlayerSemaphore);
        ASSERT_NE(task, nullptr) << "the drive has no player";
        exec::AwaitRunStates([&] { return exec::SleepingOnSignals(task) == commandSignal; });
    }
    ULONG Position(IOStdReq* request) {
        const auto reply = Send(request, PLAYER_CMD_POSITION);
        return reply ? reply->Param1 : 0xDEADBEEF;
    }

    // The command port is a pointer in the AmigaOS 4 record and held in
    // the MorphOS one.
    static MsgPort* AsPort(MsgPort* port) { return port; }
    static MsgPort* AsPort(MsgPort& port) { return &port; }

    void Kill(IOStdReq* request) {
        platform::ObtainSemaphore(Base(), Base()->PlayerSemaphore);
        KillPlayer(Base(), FindPlayer(Base(), request));
        platform::ReleaseSemaphore(Base(), Base()->PlayerSemaphore);
    }
    void KillAll() {
        if (!library_.Loaded()) return;
        platform::ObtainSemaphore(Base(), Base()->PlayerSemaphore);
        while (MinNode* head = platform::GetHead(Base(), Base()->PlayerList)) {
            KillPlayer(Base(), reinterpret_cast<Player*>(head));
        }
        platform::ReleaseSemaphore(Base(), Base()->PlayerSemaphore);
    }
    std::size_t PlayerCount() {
        std::size_t count = 0;
        platform::ObtainSemaphoreShared(Base(), Base()->PlayerSemaphore);
        for (MinNode* node = platform::GetHead(Base(), Base()->PlayerList); node;
             node = platform::GetSucc(Base(), node)) {
            ++count;
        }
        platform::ReleaseSemaphore(Base(), Base()->PlayerSemaphore);
        return count;
    }

    // Declared first so that it outlives the library, whose expunge may end
    // players that still play into it.
    CapturedAudio audio_;
    LoadedLibrary library_;
};

}  // namespace tunavox::test
