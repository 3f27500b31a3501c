// The exit statuses of the tunavox tool, so scripts can tell failures apart.
#pragma once

namespace tunavox::tool {

enum ExitStatus : int {
    kExitOk = 0,             // done, or the person quit
    kExitFailure = 1,        // no drive, no disc, a bad image, no permission, a drive error
    kExitUsage = 2,          // the command line is wrong
    kExitNoAudio = 3,        // the chosen tracks hold no audio
    kExitSoundOutput = 4,    // the sound output did not open
    kExitStoppedShort = 5,   // the player stopped before the end of the range (a read error)
    kExitNotAccurate = 6,    // render --verify: a track does not match AccurateRip
    kExitNotVerified = 7,    // render --verify: AccurateRip could not be asked, or its reply not read
    kExitInterrupted = 130,  // interrupted (Ctrl-C, SIGINT)
    kExitTerminated = 143,   // ended by SIGTERM
};

}  // namespace tunavox::tool
