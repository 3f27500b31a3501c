// ahi.device, the system's audio device, as the stand-in provides it: unit 0
// plays CMD_WRITE requests of 16-bit stereo at 44100 Hz through the sound
// output that the system's audio setting names (AudioSinkFactory). Each
// opening gets an output of its own (an AhiUnit); duplicates of an opened
// request share its opening.
#pragma once

#include "system/devices/audio/AhiUnit.h"
#include "system/devices/audio/AudioSinkFactory.h"
#include "system/exec/Io.h"

#include <atomic>
#include <map>
#include <mutex>

namespace audio {

class AhiDevice final : public exec::DeviceDriver {
public:
    using SinkOpener = AhiUnit::SinkOpener;

    static constexpr UWORD kVersion = 6;
    static constexpr CONST_STRPTR kName = "ahi.device";

    // Plays through the output of the system's audio setting and reports a
    // lost output on standard error.
    AhiDevice();
    AhiDevice(SinkOpener opener, AhiUnit::Reporter report);
    // Ends every opening still open; their requests are aborted.
    ~AhiDevice() override;

    BYTE Open(IORequest* request, ULONG unitNumber, ULONG flags) override;
    void Close(IORequest* request) override;
    void BeginIO(IORequest* request) override;
    void AbortIO(IORequest* request) override;

    // Why the last OpenDevice failed, for tools to show; empty if none did.
    std::string LastOpenFailure() const;
    // Why an opening's output failed for good (a WAV file that could not be
    // written), for tools to show; empty if none did.
    std::string OutputFailure() const;
    // Frames heard through every opening so far; through a file written as
    // fast as possible, the frames written to it.
    std::uint64_t FramesHeard() const { return framesHeard_; }
    // Frames written to every opening so far, heard or still to be heard.
    std::uint64_t FramesQueued() const { return framesQueued_; }
    // What an opening plays through, for a person; empty for a request that
    // belongs to no opening.
    std::string OutputName(const IORequest* request);

private:
    AhiUnit* UnitOf(const IORequest* request);

    SinkOpener opener_;
    AhiUnit::Reporter report_;
    mutable std::mutex mutex_;
    std::map<const Unit*, std::unique_ptr<AhiUnit>> units_;
    std::string lastOpenFailure_;
    // Told by the units, with their own locks held: a lock of its own.
    mutable std::mutex failureMutex_;
    std::string outputFailure_;
    std::atomic<std::uint64_t> framesHeard_{0};
    std::atomic<std::uint64_t> framesQueued_{0};
};

// The system's ahi.device: made and added under its name on the first call,
// and kept for the rest of the process.
AhiDevice& SystemAhiDevice();

}  // namespace audio
