/*
 * Turns the bytes a terminal sends into keys, and keys into player commands. DecodeKeys walks the
 * buffer once, giving sequences that start with an escape byte to EscapeSequence and other bytes
 * to PlainKey, and drops what neither knows. CommandOfKey is a separate step that uses no state.
 * Nothing is kept between calls, so an escape sequence has to arrive whole in one buffer.
 */
#include "tools/tunavox/KeyDecoder.h"

namespace tunavox::tool {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kInterrupt = '\x03';
constexpr int kJumpSeconds = 10;
constexpr int kVolumeStep = 16;

std::optional<Key> PlainKey(char byte) {
    switch (byte) {
    case ' ': return Key::PauseResume;
    case 'n':
    case 'N': return Key::Next;
    case 'p':
    case 'P': return Key::Previous;
    case '+':
    case '=': return Key::VolumeUp;
    case '-':
    case '_': return Key::VolumeDown;
    case '[': return Key::BalanceLeft;
    case ']': return Key::BalanceRight;
    case 's':
    case 'S': return Key::Stop;
    case 'q':
    case 'Q':
    case kInterrupt: return Key::Quit;
    default: return std::nullopt;
    }
}

// An escape sequence from `at` on (ESC [ or ESC O, then parameters and a
// final letter): the arrow it names, and how many bytes it takes.
std::pair<std::optional<Key>, std::size_t> EscapeSequence(std::string_view bytes, std::size_t at) {
    // A lone escape takes one byte and names no key, so the byte after it is decoded by itself:
    // ESC n gives Next.
    if (at + 1 >= bytes.size() || (bytes[at + 1] != '[' && bytes[at + 1] != 'O')) return {std::nullopt, 1};
    // Parameters such as digits and semicolons sort below '@', so the scan stops at the final
    // letter. ESC [ 1 ; 5 C ends at index 5, takes 6 bytes and gives Forward, its parameters
    // ignored.
    std::size_t end = at + 2;
    while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) ++end;
    // Without a final letter the rest of the buffer is swallowed, so that its parameters are not
    // taken for keys.
    if (end >= bytes.size()) return {std::nullopt, bytes.size() - at};
    const char final = bytes[end];
    const std::optional<Key> key = final == 'C'   ? std::optional(Key::Forward)
                                   : final == 'D' ? std::optional(Key::Back)
                                                  : std::nullopt;
    return {key, end + 1 - at};
}

}  // namespace

PlayerCommand CommandOfKey(Key key) {
    switch (key) {
    case Key::PauseResume: return {.kind = CommandKind::Toggle};
    case Key::Back: return {.kind = CommandKind::Jump, .seconds = -kJumpSeconds};
    case Key::Forward: return {.kind = CommandKind::Jump, .seconds = kJumpSeconds};
    case Key::Next: return {.kind = CommandKind::Next};
    case Key::Previous: return {.kind = CommandKind::Previous};
    case Key::VolumeUp: return {.kind = CommandKind::Volume, .step = kVolumeStep};
    case Key::VolumeDown: return {.kind = CommandKind::Volume, .step = -kVolumeStep};
    case Key::BalanceLeft: return {.kind = CommandKind::Balance, .step = -1};
    case Key::BalanceRight: return {.kind = CommandKind::Balance, .step = 1};
    case Key::Stop: return {.kind = CommandKind::Stop};
    case Key::Quit: return {.kind = CommandKind::Quit};
    }
    return {.kind = CommandKind::Toggle};
}

std::vector<Key> DecodeKeys(std::string_view bytes) {
    std::vector<Key> keys;
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes[at] == kEscape) {
            const auto [key, length] = EscapeSequence(bytes, at);
            if (key) keys.push_back(*key);
            // At least 1 in each case, so the loop always advances.
            at += length;
            continue;
        }
        if (const auto key = PlainKey(bytes[at])) keys.push_back(*key);
        ++at;
    }
    return keys;
}

}  // namespace tunavox::tool
