// The sound output of a command: the system's audio setting, which --output
// overrides for one run, and what to tell a person when it does not open.
#pragma once

#include <CLI/App.hpp>

#include <string>

namespace tunavox::tool {

// Adds --output, checked against the outputs the system knows.
void AddOutputOption(CLI::App& parser, std::string& output);

// Makes --output, when given, the system's audio setting for this run, and
// sets up ahi.device.
void UseOutput(const std::string& output);

// Whether the output in force plays at the pace of a listener (all but a
// WAV file written as fast as possible).
bool OutputPlaysInRealTime();

// Which output was tried and why it did not open, with what to do.
std::string DescribeOutputFailure();

}  // namespace tunavox::tool
