// The sound output of a command: the system's audio setting, which --output
// overrides for one run, what it has received, and what to tell a person
// when it does not open or fails while playing.
#pragma once

#include <CLI/App.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tunavox::tool {

// Adds --output, checked against the outputs the system knows.
void AddOutputOption(CLI::App& parser, std::string& output);

// Makes --output, when given, the system's audio setting for this run, and
// sets up ahi.device.
void UseOutput(const std::string& output);

// Which output was tried and why it did not open, with what to do.
std::string DescribeOutputFailure();
// Why the output did not open, as ahi.device tells, if it did tell.
std::optional<std::string> WhyOutputDidNotOpen();

// Why the output failed for good while playing (a WAV file that could not
// be written: no space, an I/O error), if it did.
std::optional<std::string> OutputFailure();

// CD frames sent to the sound output so far, heard or still queued: what a
// player has streamed, as soon as it streams it.
std::uint64_t FramesSent();

// Whether the sound output has played every frame it was sent.
bool OutputPlayedAllSent();

// The output an opening of ahi.device plays through, for a person, with
// "(auto)" when the setting left the choice to the system.
std::string DescribeChosenOutput(const std::string& name);

}  // namespace tunavox::tool
