// Opens tunavox.library as a program does, with OpenLibrary: the system
// finds it on its list or loads it; closes it at the end and asks the system
// to expunge it. The library's functions are called through Door(), as a
// program of the build calls them.
#pragma once

#include "system/exec/Libraries.h"
#include "tools/common/LibraryDoor.h"

#include <memory>

class LibrarySession {
public:
    static constexpr const char* kName = "tunavox.library";
    static constexpr ULONG kVersion = 52;

    LibrarySession() : opened_(exec::OpenLibrary(kName, kVersion)), door_(std::make_unique<LibraryDoor>(opened_)) {}
    ~LibrarySession() { Close(); }
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    bool Loaded() const { return opened_ != nullptr && door_->Open(); }
    Library* Base() const { return opened_; }
    const LibraryDoor& Door() const { return *door_; }
    // How the library names itself ("tunavox.library 52.7 (date)"); null when not loaded.
    const char* IdString() const { return opened_ ? static_cast<const char*>(opened_->lib_IdString) : nullptr; }

    // Closes the library and asks the system to expunge it; true once it
    // has left the system. Calls through Door() afterwards are not allowed.
    bool Close() {
        door_ = std::make_unique<LibraryDoor>(nullptr);
        if (opened_) {
            exec::CloseLibrary(opened_);
            opened_ = nullptr;
            expunge_ = true;
        }
        if (expunge_) {
            if (Library* library = exec::FindLibrary(kName)) exec::RemLibrary(library);
        }
        if (exec::FindLibrary(kName)) return false;
        expunge_ = false;
        return true;
    }

private:
    Library* opened_ = nullptr;
    bool expunge_ = false;  // this session opened the library, so asks for it to go
    std::unique_ptr<LibraryDoor> door_;
};
