// Loads tunavox.library into the stand-in system the way the system does it
// (from its resident tag), opens it, and takes it away again at the end.
#pragma once

#include "frame/Resident.h"
#include "frame/TunavoxBase.h"
#include "system/exec/ExecInterface.h"

#include <gtest/gtest.h>

// A segment list handle that the library must hand back when it expunges.
inline constexpr BPTR kTestSegList = 0x5E61157;

class LoadedLibrary {
public:
    LoadedLibrary() {
        library_ = exec::InitResident(&lib_res, kTestSegList);
        if (library_) opened_ = exec::OpenLibrary("tunavox.library", 52);
    }
    ~LoadedLibrary() {
        if (opened_) exec::CloseLibrary(opened_);
        if (library_ && exec::FindLibrary("tunavox.library")) exec::RemLibrary(library_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool Loaded() const { return opened_ != nullptr; }
    TunavoxBase* Base() const { return reinterpret_cast<TunavoxBase*>(opened_); }

private:
    Library* library_ = nullptr;
    Library* opened_ = nullptr;
};
