// Loads tunavox.library into the stand-in system from its resident tag and
// opens it, as a program on the real system would find it already loaded;
// closes and expunges it at the end. The library's functions are called
// through Door(), as a program of the build calls them.
#pragma once

#include "frame/base/TunavoxBase.h"
#include "frame/entries/Resident.h"
#include "system/exec/Libraries.h"
#include "tools/common/LibraryDoor.h"

#include <memory>

// The segment list a session hands the library, returned on expunge.
inline constexpr BPTR kSessionSegList = 0x5E61157;

class LibrarySession {
public:
    LibrarySession() {
        library_ = exec::InitResident(&lib_res, kSessionSegList);
        if (library_) opened_ = exec::OpenLibrary("tunavox.library", 52);
        door_ = std::make_unique<LibraryDoor>(opened_);
    }
    ~LibrarySession() { Close(); }
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    bool Loaded() const { return opened_ != nullptr && door_->Open(); }
    TunavoxBase* Base() const { return reinterpret_cast<TunavoxBase*>(opened_); }
    const LibraryDoor& Door() const { return *door_; }
    // How the library names itself ("tunavox.library 52.7 (date)"); null when not loaded.
    const char* IdString() const { return opened_ ? static_cast<const char*>(opened_->lib_IdString) : nullptr; }

    // Closes the library and asks the system to expunge it; true once it
    // has left the system. Calls through Door() afterwards are not allowed.
    bool Close() {
        door_ = std::make_unique<LibraryDoor>(nullptr);
        if (opened_) exec::CloseLibrary(opened_);
        opened_ = nullptr;
        if (library_ && exec::FindLibrary("tunavox.library")) exec::RemLibrary(library_);
        if (exec::FindLibrary("tunavox.library")) return false;
        library_ = nullptr;
        return true;
    }

private:
    Library* library_ = nullptr;
    Library* opened_ = nullptr;
    std::unique_ptr<LibraryDoor> door_;
};
