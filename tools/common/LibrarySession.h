// Loads tunavox.library into the stand-in system from its resident tag and
// opens it, as a program on the real system would find it already loaded;
// closes and expunges it at the end.
#pragma once

#include "frame/Resident.h"
#include "frame/TunavoxBase.h"
#include "system/exec/Libraries.h"

// The segment list a session hands the library, returned on expunge.
inline constexpr BPTR kSessionSegList = 0x5E61157;

class LibrarySession {
public:
    LibrarySession() {
        library_ = exec::InitResident(&lib_res, kSessionSegList);
        if (library_) opened_ = exec::OpenLibrary("tunavox.library", 52);
    }
    ~LibrarySession() {
        if (opened_) exec::CloseLibrary(opened_);
        if (library_ && exec::FindLibrary("tunavox.library")) exec::RemLibrary(library_);
    }
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    bool Loaded() const { return opened_ != nullptr; }
    TunavoxBase* Base() const { return reinterpret_cast<TunavoxBase*>(opened_); }

private:
    Library* library_ = nullptr;
    Library* opened_ = nullptr;
};
