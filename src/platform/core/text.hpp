#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vigil {

/// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD, so it can go into
/// JSON, a log or a terminal whatever a save or a script held.
std::string validUtf8(std::string_view text);

/// `text` as one line of valid UTF-8 for a log or a message: control characters become `\xNN`,
/// and a text longer than `limit` bytes is cut (at a character's boundary) with "..." and its size.
std::string printable(std::string_view text, std::size_t limit = 120);

/// One line of `text` as the program prints it to its terminal: like `printable`, uncut, keeping
/// tabs (the columns of `save dump`) and the progress line's own redraw ("\r\x1B[K").
std::string terminalText(std::string_view text);

} // namespace vigil
