// Pieces of the host a test needs and may find missing: a sound plugin, a
// peer tool. Where scripts/test has installed them (it sets
// TUNAVOX_REQUIRE_HOST_PIECES=1), a missing piece fails the test; elsewhere
// the test is skipped and says what is missing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace tunavox::test {

inline bool HostPiecesRequired() {
    const char* required = std::getenv("TUNAVOX_REQUIRE_HOST_PIECES");
    return required != nullptr && std::string_view(required) == "1";
}

}  // namespace tunavox::test

// Ends the current test function when the piece is missing: a failure where
// it is required, a skip elsewhere.
#define TUNAVOX_NEEDS_HOST_PIECE(present, what)                                                            \
    do {                                                                                                   \
        if (present) break;                                                                                \
        if (tunavox::test::HostPiecesRequired()) FAIL() << what << " is missing, yet it is required here"; \
        GTEST_SKIP() << what << " is missing";                                                             \
    } while (false)
