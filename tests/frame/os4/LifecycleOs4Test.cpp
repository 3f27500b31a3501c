// Creation, opening, closing and expunging of the AmigaOS 4 build.
#include "devices/drive/DeviceRequest.h"
#include "frame/base/BuildProfile.h"
#include "frame/entries/Resident.h"
#include "frame/entries/os4/LibraryEntries.h"
#include "frame/entries/os4/Vectors68k.h"
#include "platform/Platform.h"
#include "player/CapturedAudio.h"
#include "player/PlayerRegistry.h"
#include "support/EventLog.h"
#include "support/LibraryBase.h"
#include "support/LoadedLibrary.h"
#include "system/devices/drive/DriveScripted.h"
#include "system/dos/DosInterface.h"
#include "system/exec/EmuTrap.h"
#include "system/exec/FaultInjection.h"
#include "system/utility/Utility.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace {

// Takes the AmigaOS 4 library through creation, opening, closing and expunging, and checks counts,
// flags, the library list and the order of releases. Native calls pass the manager interface found
// by Manager to LibOpen, LibClose and LibExpunge; 68k calls go through the jump table with
// Call68k. Three helpers patch live method tables and put the old methods back in their
// destructors: ManagerStandIns in the manager interface, ResourceJournal and ExpungeWitness in the
// system's IExec. The last two reach their object through a static pointer, so only one of each
// may exist at a time.
Interface* Manager(TunavoxBase* base) { return exec::FindLibraryInterface(&base->LibNode, "__library"); }

bool LibraryIsListed() { return exec::FindLibrary("tunavox.library") != nullptr; }

// Runs one trap of the 68k jump table with the base in A6. Entry 0 opens and 1 closes; 2, the
// expunge, and 3 just answer 0. An opened base comes back as a guest address, which the caller
// converts with HostAddress.
ULONG Call68k(int entry, TunavoxBase* base) {
    EmulHandle registers{};
    registers.An[6] = exec::GuestAddress(base);
    registers.Dn[0] = 99;  // whatever version a 68k caller left in a register
    return exec::CallEmuTrap(static_cast<const EmuTrap*>(VecTable68K[entry]), &registers);
}

// How the manager interface's Open and Close were called while stand-ins
// held their places.
struct ManagerCalls {
    Interface* openedOn = nullptr;
    ULONG openVersion = 0;
    Interface* closedOn = nullptr;
};
ManagerCalls managerCalls;

// Puts stand-ins for Open and Close into the manager interface while it
// lives; they record their calls in managerCalls.
class ManagerStandIns {
public:
    // Differs from the 0 that LibClose returns in these tests, so seeing it come out of the 68k
    // close shows that the manager's result is passed on.
    static constexpr BPTR kCloseResult = 7;

    // manager_ has to stay the first member: members are initialised in the order of their
    // declaration, and the Swap calls for the other two already use it.
    explicit ManagerStandIns(Interface* manager)
        : manager_(manager),
          open_(Swap(kManagerOpen, reinterpret_cast<APTR>(Open))),
          close_(Swap(kManagerClose, reinterpret_cast<APTR>(Close))) {
        managerCalls = {};
    }
    // Writes into the interface again, so the library must still exist at this point.
    ~ManagerStandIns() {
        Swap(kManagerOpen, open_);
        Swap(kManagerClose, close_);
    }

private:
    // Returns the base as a successful open does but leaves lib_OpenCnt alone, which lets a test
    // see that the real LibOpen did not run.
    static Library* Open(Interface* self, ULONG version) {
        managerCalls.openedOn = self;
        managerCalls.openVersion = version;
        return self->Data.LibBase;
    }
    static BPTR Close(Interface* self) {
        managerCalls.closedOn = self;
        return kCloseResult;
    }
    // The methods follow the interface's data as an array of pointers, so the method number is the
    // index from INTERFACE_METHODS_OFFSET. Returns the pointer that stood there, which the
    // constructor keeps and the destructor passes back in.
    APTR Swap(unsigned method, APTR replacement) {
        auto* slot = reinterpret_cast<APTR*>(reinterpret_cast<UBYTE*>(manager_) + INTERFACE_METHODS_OFFSET) + method;
        return std::exchange(*slot, replacement);
    }

    Interface* manager_;
    APTR open_;
    APTR close_;
};

class LifecycleOs4 : public ::testing::Test {
protected:
    // Withdraws injected failures even when an ASSERT has left the test early.
    void TearDown() override { exec::faults::Reset(); }
};

// Records, through the system's IExec, what the library obtains (libraries,
// interfaces, system objects) and what it gives back, in order. Null
// releases are not recorded: the release path passes what it never got.
class ResourceJournal {
public:
    // Copies the whole method table. The replacements call the originals through this copy, since
    // a call through IExec itself would come back to them.
    ResourceJournal() : saved_(*exec::IExec()) {
        // Set before the first method is replaced. The lambdas must convert to plain function
        // pointers and so cannot capture anything; this pointer is their only way to the journal.
        current_ = this;
        ExecIFace* iexec = exec::IExec();
        iexec->OpenLibrary = [](ExecIFace* self, CONST_STRPTR name, ULONG version) {
            Library* library = current_->saved_.OpenLibrary(self, name, version);
            // Recorded after the call, so a failed opening leaves no entry that would later lack
            // its release.
            if (library) current_->obtained_.push_back(Name(library));
            return library;
        };
        iexec->CloseLibrary = [](ExecIFace* self, Library* library) {
            // The name is read before the call, because the library may be gone after its last
            // close. The interface below is handled the same way.
            if (library) current_->released_.push_back(Name(library));
            current_->saved_.CloseLibrary(self, library);
        };
        iexec->GetInterface = [](ExecIFace* self, Library* library, CONST_STRPTR name, ULONG version,
                                 const TagItem* tags) {
            Interface* interface = current_->saved_.GetInterface(self, library, name, version, tags);
            if (interface) current_->obtained_.push_back(Name(interface));
            return interface;
        };
        iexec->DropInterface = [](ExecIFace* self, Interface* interface) {
            if (interface) current_->released_.push_back(Name(interface));
            current_->saved_.DropInterface(self, interface);
        };
        iexec->AllocSysObject = [](ExecIFace* self, ULONG type, const TagItem* tags) {
            APTR object = current_->saved_.AllocSysObject(self, type, tags);
            // Objects have no name, so they are recorded by type number; two of the same type look
            // alike in the journal.
            if (object) current_->obtained_.push_back("object " + std::to_string(type));
            return object;
        };
        iexec->FreeSysObject = [](ExecIFace* self, ULONG type, APTR object) {
            if (object) current_->released_.push_back("object " + std::to_string(type));
            current_->saved_.FreeSysObject(self, type, object);
        };
    }
    // The table is restored first, so that no replacement can run once current_ is null.
    ~ResourceJournal() {
        *exec::IExec() = saved_;
        current_ = nullptr;
    }
    ResourceJournal(const ResourceJournal&) = delete;
    ResourceJournal& operator=(const ResourceJournal&) = delete;

    std::vector<std::string> Obtained() const { return obtained_; }
    std::vector<std::string> Released() const { return released_; }
    void Clear() {
        obtained_.clear();
        released_.clear();
    }

private:
    static std::string Name(Library* library) { return library->lib_Node.ln_Name; }
    // Keeps an interface apart from its library: dos.library is recorded as "dos.library" and its
    // interface as "interface of dos.library".
    static std::string Name(Interface* interface) { return "interface of " + Name(interface->Data.LibBase); }

    static inline ResourceJournal* current_ = nullptr;
    ExecIFace saved_;
    std::vector<std::string> obtained_;
    std::vector<std::string> released_;
};

// Logs, through the system's IExec that the library calls, what an expunge
// does with the players and the registry: the QUIT put to each player, the
// death message taken for each (its process has ended), and the release of
// the player list and of the semaphore. Installed before the library is
// made; it logs only once armed, when the players are known.
class ExpungeWitness {
public:
    ExpungeWitness() : saved_(*exec::IExec()) {
        current_ = this;
        ExecIFace* iexec = exec::IExec();
        iexec->PutMsg = [](ExecIFace* self, MsgPort* port, Message* message) {
            // Noted before it is sent: once the message is delivered, its player can act on it,
            // and the command may no longer be readable.
            current_->Note(message, "quit");
            current_->saved_.PutMsg(self, port, message);
        };
        iexec->GetMsg = [](ExecIFace* self, MsgPort* port) {
            Message* message = current_->saved_.GetMsg(self, port);
            // Noted after the call, which is what yields the message. An empty port gives null,
            // which Note passes over.
            current_->Note(message, "ended");
            return message;
        };
        iexec->FreeSysObject = [](ExecIFace* self, ULONG type, APTR object) {
            current_->NoteRelease(type, object);
            current_->saved_.FreeSysObject(self, type, object);
        };
    }
    ~ExpungeWitness() {
        *exec::IExec() = saved_;
        current_ = nullptr;
    }
    ExpungeWitness(const ExpungeWitness&) = delete;
    ExpungeWitness& operator=(const ExpungeWitness&) = delete;

    // Call it after the players exist and before the expunge. The position in players becomes the
    // number in the log, so the first player appears as "quit 0" and "ended 0".
    void Arm(TunavoxBase* base, const std::vector<Player*>& players) {
        // The messages by address: the records go with their players.
        for (Player* player : players) players_.push_back({&player->CommandMsg->Msg, &player->DeathMsg->dm_Msg});
        list_ = base->PlayerList;
        semaphore_ = base->PlayerSemaphore;
        // Set last, because the replaced methods may be called from other processes: one that sees
        // true must find the addresses above already filled in.
        armed_ = true;
    }
    const tunavox::test::EventLog& Log() const { return log_; }

private:
    // Compares only addresses until one matches, so messages of other kinds are never read as
    // player messages and a player that has gone is not touched.
    void Note(Message* message, const char* what) {
        if (!armed_ || !message) return;
        const std::string kind = what;
        for (std::size_t n = 0; n < players_.size(); ++n) {
            // The address alone is not enough, since a player's command message can carry other
            // commands too. The cast comes last because only a matching address is known to be a
            // PlayerMsg.
            const bool quit = kind == "quit" && message == players_[n].command &&
                              reinterpret_cast<PlayerMsg*>(message)->Block.Command == PLAYER_CMD_QUIT;
            const bool death = kind == "ended" && message == players_[n].death;
            if (quit || death) log_.Record(kind + " " + std::to_string(n));
        }
    }
    void NoteRelease(ULONG type, APTR object) {
        if (!armed_ || !object) return;
        // Called before the object is freed. Type and address must both match, so other lists and
        // semaphores released meanwhile stay out of the log.
        if (type == ASOT_LIST && object == list_) log_.Record("list freed");
        if (type == ASOT_SEMAPHORE && object == semaphore_) log_.Record("semaphore freed");
    }

    static inline ExpungeWitness* current_ = nullptr;
    ExecIFace saved_;
    struct PlayerMessages {
        Message* command;
        Message* death;
    };
    std::atomic<bool> armed_{false};
    std::vector<PlayerMessages> players_;
    APTR list_ = nullptr;
    APTR semaphore_ = nullptr;
    tunavox::test::EventLog log_;
};

// Expunge ends the players one after the other from the head of the list,
// each only once the one before has ended, and frees the list and the
// semaphore only after the last.
TEST_F(LifecycleOs4, ExpungeEndsPlayersInListOrderThenFreesTheRegistry) {
    tunavox::test::CapturedAudio audio;
    drive::SystemScriptedDrive().Clear();  // the drives the players read from
    ExpungeWitness witness;
    Library* library = exec::InitResident(&lib_res, kTestSegList);
    ASSERT_NE(library, nullptr);
    auto* base = reinterpret_cast<TunavoxBase*>(library);
    drivetest::DeviceRequest requests[3];
    std::vector<Player*> players;
    for (ULONG n = 0; n < 3; ++n) {
        // Units 30, 31 and 32, so that each player reads from a drive of its own.
        ASSERT_EQ(requests[n].Open(drive::DriveScripted::kName, 30 + n), 0);
        platform::ObtainSemaphore(base, base->PlayerSemaphore);
        players.push_back(NewPlayer(base, requests[n].Std()));
        // Released before the assertion, so that a failed NewPlayer does not leave the semaphore
        // locked.
        platform::ReleaseSemaphore(base, base->PlayerSemaphore);
        ASSERT_NE(players.back(), nullptr);
    }
    witness.Arm(base, players);

    // The library was never opened, so the expunge is not refused, and it has three living players
    // to end.
    EXPECT_EQ(LibExpunge(Manager(base)), kTestSegList);
    // The whole log is compared, so a repeated, additional or misplaced event fails as well.
    EXPECT_EQ(witness.Log().Events(), (std::vector<std::string>{"quit 0", "ended 0", "quit 1", "ended 1", "quit 2",
                                                                "ended 2", "list freed", "semaphore freed"}));
    EXPECT_EQ(exec::FindTask(kPlayerProcessName.data()), nullptr);
}

// The fixture's opening makes the count 1. Version 52 raises it to 2, the refused 53 leaves it
// there, and the close brings it back to 1 with no expunge pending.
TEST_F(LifecycleOs4, OpenCountsVersion52AndRefusesVersion53) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    TunavoxBase* base = TunavoxBaseOf(library.Base());

    EXPECT_EQ(LibOpen(Manager(base), 52), &base->LibNode);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 2);
    EXPECT_EQ(LibOpen(Manager(base), 53), nullptr);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 2);
    EXPECT_EQ(LibClose(Manager(base)), BPTR(0));
    EXPECT_EQ(base->LibNode.lib_Flags & LIBF_DELEXP, 0);
}

// Call68k leaves 99 in D0, well above the 53 that the native open refuses, so the success shows
// that the register is not used as a version. LIBF_DELEXP staying clear shows that the 68k expunge
// does not ask for a real one, which would set the flag while the library is open.
TEST_F(LifecycleOs4, SixtyEightKOpenIgnoresTheVersionAndExpungeDoesNothing) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    TunavoxBase* base = TunavoxBaseOf(library.Base());

    EXPECT_EQ(exec::HostAddress(Call68k(0, base)), base);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 2);
    EXPECT_EQ(Call68k(1, base), 0u);
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 1);
    EXPECT_EQ(Call68k(2, base), 0u);
    EXPECT_EQ(Call68k(3, base), 0u);
    EXPECT_TRUE(LibraryIsListed());
    EXPECT_EQ(base->LibNode.lib_Flags & LIBF_DELEXP, 0);
}

TEST_F(LifecycleOs4, SixtyEightKOpenAndCloseCallTheManagerInterface) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    TunavoxBase* base = TunavoxBaseOf(library.Base());
    Interface* manager = Manager(base);
    {
        const ManagerStandIns standIns(manager);
        EXPECT_EQ(exec::HostAddress(Call68k(0, base)), base);
        EXPECT_EQ(managerCalls.openedOn, manager);
        // The manager is given version 0, not the 99 that Call68k left in D0.
        EXPECT_EQ(managerCalls.openVersion, 0u);
        EXPECT_EQ(Call68k(1, base), ULONG(ManagerStandIns::kCloseResult));
        EXPECT_EQ(managerCalls.closedOn, manager);
        // Neither went past the interface to the library's own Open and Close.
        EXPECT_EQ(base->LibNode.lib_OpenCnt, 1);
    }
}

// The count goes 1, 2, 1 and never reaches 0 here, so this covers only a close that leaves an
// opening behind; the next test covers the last one.
TEST_F(LifecycleOs4, ExpungeWhileOpenIsRefusedAndCloseDoesNotRetry) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    TunavoxBase* base = TunavoxBaseOf(library.Base());

    EXPECT_EQ(LibExpunge(Manager(base)), BPTR(0));
    EXPECT_NE(base->LibNode.lib_Flags & LIBF_DELEXP, 0);
    EXPECT_EQ(LibOpen(Manager(base), 0), &base->LibNode);
    EXPECT_EQ(LibClose(Manager(base)), BPTR(0));
    EXPECT_TRUE(LibraryIsListed());
}

// Even the close that brings the count to zero leaves a refused expunge
// pending; only the next expunge removes the library.
TEST_F(LifecycleOs4, LastCloseAfterRefusedExpungeKeepsTheLibrary) {
    // Created directly, because a LoadedLibrary holds an opening of its own and the count could
    // not fall to 0.
    Library* library = exec::InitResident(&lib_res, kTestSegList);
    ASSERT_NE(library, nullptr);
    auto* base = reinterpret_cast<TunavoxBase*>(library);
    ASSERT_EQ(LibOpen(Manager(base), 52), &base->LibNode);

    EXPECT_EQ(LibExpunge(Manager(base)), BPTR(0));
    EXPECT_EQ(LibClose(Manager(base)), BPTR(0));
    EXPECT_EQ(base->LibNode.lib_OpenCnt, 0);
    EXPECT_NE(base->LibNode.lib_Flags & LIBF_DELEXP, 0);
    EXPECT_TRUE(LibraryIsListed());

    EXPECT_EQ(LibExpunge(Manager(base)), kTestSegList);
    EXPECT_FALSE(LibraryIsListed());
}

// The counts and the memory are noted before creation, so the comparison at the end covers
// creation and expunge together. No opening is made in between, which lets the first expunge
// succeed.
TEST_F(LifecycleOs4, ExpungeReleasesEverythingAndReturnsTheSegmentList) {
    const auto memoryBefore = exec::BytesInUse();
    const UWORD dosOpensBefore = dos::DosLibrary()->lib_OpenCnt;
    const UWORD utilityOpensBefore = utility::UtilityLibrary()->lib_OpenCnt;

    Library* library = exec::InitResident(&lib_res, kTestSegList);
    ASSERT_NE(library, nullptr);
    auto* base = reinterpret_cast<TunavoxBase*>(library);
    EXPECT_EQ(base->SegList, kTestSegList);
    EXPECT_EQ(dos::DosLibrary()->lib_OpenCnt, dosOpensBefore + 1);
    EXPECT_TRUE(exec::IsListEmpty(base->PlayerList));

    EXPECT_EQ(LibExpunge(Manager(base)), kTestSegList);
    EXPECT_FALSE(LibraryIsListed());
    EXPECT_EQ(dos::DosLibrary()->lib_OpenCnt, dosOpensBefore);
    EXPECT_EQ(utility::UtilityLibrary()->lib_OpenCnt, utilityOpensBefore);
    EXPECT_EQ(exec::BytesInUse(), memoryBefore);
}

TEST_F(LifecycleOs4, InitWithoutUtility52ReleasesDosAndDeletesTheBase) {
    const auto memoryBefore = exec::BytesInUse();
    Library* dosLibrary = dos::DosLibrary();
    const UWORD dosOpensBefore = dosLibrary->lib_OpenCnt;
    // The test takes its own reference to the dos interface in order to read RefCount; the count
    // noted next already includes it.
    Interface* dosMain = exec::GetInterface(dosLibrary, "main", 1, nullptr);
    const ULONG dosInterfaceRefsBefore = dosMain->Data.RefCount;

    // Creation obtains dos.library before it asks for utility.library 52, so this failure leaves a
    // library, an interface and the base to give back.
    exec::faults::FailOpenLibrary("utility.library", 52);
    EXPECT_EQ(exec::InitResident(&lib_res, kTestSegList), nullptr);

    EXPECT_FALSE(LibraryIsListed());
    EXPECT_EQ(dosLibrary->lib_OpenCnt, dosOpensBefore);
    EXPECT_EQ(dosMain->Data.RefCount, dosInterfaceRefsBefore);
    // Dropped before memory is compared, because memoryBefore was taken before this reference
    // existed.
    exec::DropInterface(dosMain);
    EXPECT_EQ(exec::BytesInUse(), memoryBefore);
}

// Whichever allocation of the set-up fails, creation returns null, gives
// back what it had obtained in the reverse order and leaves nothing behind;
// once none fails it succeeds, and the expunge too releases in reverse.
TEST_F(LifecycleOs4, InitReleasesInReverseAfterAnyFailedAllocation) {
    const auto memoryBefore = exec::BytesInUse();
    const UWORD dosOpensBefore = dos::DosLibrary()->lib_OpenCnt;
    ResourceJournal journal;
    for (unsigned failing = 1;; ++failing) {
        // Each round is compared with its own entries only. The journal stays installed
        // throughout, so every InitResident call goes through it.
        journal.Clear();
        exec::faults::FailAllocation(failing);
        Library* library = exec::InitResident(&lib_res, kTestSegList);
        exec::faults::Reset();
        if (library) {
            // Taken before the expunge, so the expected list holds only what creation obtained.
            const auto obtained = journal.Obtained();
            // Guards the comparison below, which two empty lists would also pass.
            EXPECT_FALSE(obtained.empty());
            EXPECT_EQ(LibExpunge(Manager(reinterpret_cast<TunavoxBase*>(library))), kTestSegList);
            // The reverse iterators turn the list around: "dos.library", "interface of
            // dos.library" must be released as "interface of dos.library", "dos.library".
            EXPECT_EQ(journal.Released(), std::vector<std::string>(obtained.rbegin(), obtained.rend()));
            EXPECT_GT(failing, 1u);
            break;
        }
        // InitResident has already cleaned up when it returns null, so both lists are complete. If
        // nothing was obtained before the failure, both are empty and match.
        const auto obtained = journal.Obtained();
        EXPECT_EQ(journal.Released(), std::vector<std::string>(obtained.rbegin(), obtained.rend()))
            << "allocation " << failing;
        EXPECT_EQ(dos::DosLibrary()->lib_OpenCnt, dosOpensBefore) << "allocation " << failing;
        EXPECT_EQ(exec::BytesInUse(), memoryBefore) << "allocation " << failing;
        // Ends the loop if creation fails in every round for a reason other than the injected one.
        ASSERT_LT(failing, 100u);
    }
}

}  // namespace
