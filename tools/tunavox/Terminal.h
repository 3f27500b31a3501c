// The terminal and the signals of an interactive command. While a Terminal
// lives, keys arrive one at a time without echo and the cursor is hidden;
// whatever way the command ends (its end, q, Ctrl-C, SIGTERM, an error that
// unwinds, or a crash) the terminal gets its settings and cursor back.
#pragma once

#include <optional>
#include <string>

namespace tunavox::tool {

class Terminal {
public:
    enum class KeyUse { Read, Ignore };

    // Takes over the keyboard only when keys are read and standard input
    // is a terminal, and the cursor only when standard output is one.
    explicit Terminal(KeyUse keyUse);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ReadsKeys() const { return keys_; }
    // Waits until a key or a signal arrives or the time is up; returns the
    // bytes typed (empty if none).
    std::string Wait(int milliseconds);
    // SIGINT, SIGTERM or SIGHUP once one has arrived.
    std::optional<int> Signal() const;

private:
    bool keys_ = false;
    bool cursor_ = false;
};

// Whether standard output is a terminal.
bool OutputIsTerminal();

}  // namespace tunavox::tool
