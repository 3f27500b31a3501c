// The terminal and the signals of an interactive command. While a Terminal
// lives, keys arrive one at a time without echo and the cursor is hidden;
// whatever way the command ends (its end, q, Ctrl-C, SIGTERM, an error that
// unwinds, or a crash) the terminal gets its settings and cursor back, and
// it gets them back too while Ctrl-Z has the command stopped.
#pragma once

#include <optional>
#include <string>

namespace tunavox::tool {

class Terminal {
public:
    // Read: keys when standard input is a terminal. ReadOrLines: the same,
    // and otherwise whatever arrives on standard input (command lines).
    enum class KeyUse { Read, ReadOrLines, Ignore };

    // Takes over the keyboard only when keys are read and standard input
    // is a terminal, and the cursor only when standard output is one.
    explicit Terminal(KeyUse keyUse);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ReadsKeys() const { return keys_; }
    // Standard input is not a terminal and is read as lines, until its end.
    bool ReadsLines() const { return lines_; }
    // Waits until a key, input, a signal or a WakeUp arrives or the time is
    // up; returns the bytes typed or read (empty if none). A resized
    // terminal ends the wait too.
    // A Ctrl-Z or a continue that the last wait returned to and the caller
    // left alone is carried out first (see StopAsked).
    std::string Wait(int milliseconds);
    // SIGINT, SIGTERM or SIGHUP once one has arrived.
    std::optional<int> Signal() const;

    // Ctrl-Z (SIGTSTP) arrived and the program has not stopped for it yet.
    // A caller with something to do first (pause the player) does it and
    // calls StopProgram, and then TakeBackAfterContinue.
    bool StopAsked() const;
    // Gives the terminal back (settings and cursor) and stops the program;
    // returns once it is continued (`fg`).
    void StopProgram();
    // Once after each continue (SIGCONT): takes the terminal again (raw
    // keys, hidden cursor) and returns true.
    bool TakeBackAfterContinue();
    // Ends the current or next Wait early; safe from any thread.
    void WakeUp();
    // Has the next Wait end also when `fd` is ready for `events` (poll's).
    void Watch(int fd, short events) {
        watchedFd_ = fd;
        watchedEvents_ = events;
    }

private:
    std::string ReadKeys(int milliseconds);

    bool keys_ = false;
    bool lines_ = false;
    bool raw_ = false;  // the keyboard is in raw mode while the program runs
    bool cursor_ = false;
    bool stopSeen_ = false;      // a stop was asked when the last wait returned
    bool continueSeen_ = false;  // a continue came before the last wait returned
    int watchedFd_ = -1;         // another descriptor the next wait watches
    short watchedEvents_ = 0;
};

// Whether standard output is a terminal.
bool OutputIsTerminal();

// The width in columns of the terminal `fd` writes to; 80 when it is not a
// terminal or does not tell.
unsigned TerminalColumns(int fd);

}  // namespace tunavox::tool
