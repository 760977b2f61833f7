/*
 * Turns arbitrary bytes into valid UTF-8 in three degrees of strictness. All three functions walk
 * the input from the front, asking sequenceLength for the next whole character and putting U+FFFD
 * in place of a byte that starts none. They differ in what they do with control characters and in
 * whether the output is cut.
 */
#include "platform/core/text.hpp"

#include <cstdio>

namespace vigil {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when there is none.
std::size_t sequenceLength(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    std::size_t n;
    // The second byte's range shrinks for some lead bytes: after E0 it starts at A0 and after F0
    // at 90, which shuts out overlong forms, and after F4 it ends at 8F, the last code point being
    // U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF; // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c == 0xE0)
        n = 3, lo = 0xA0;
    else if (c == 0xED)
        n = 3, hi = 0x9F; // no surrogates
    else if (c >= 0xE1 && c <= 0xEF)
        n = 3;
    else if (c == 0xF0)
        n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
        n = 4;
    else if (c == 0xF4)
        n = 4, hi = 0x8F;
    else
        return 0;
    // A character cut off by the end of the text counts as invalid, and this must be known before
    // the later bytes are read.
    if (s.size() < n) return 0;
    if (b(1) < lo || b(1) > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    return n;
}

} // namespace

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = sequenceLength(text);
        if (n == 0) {
            out += kReplacement;
            // Only one byte is dropped, so reading picks up again at the next good character: E2
            // followed by "A" gives U+FFFD and then "A".
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    return out;
}

std::string printable(std::string_view text, std::size_t limit) {
    std::string out;
    const std::size_t whole = text.size();
    while (!text.empty()) {
        // The limit counts output bytes and is tested before each piece, so the last piece may run
        // past it; the size in the note is that of the input.
        if (out.size() >= limit) {
            out += "... (" + std::to_string(whole) + " bytes)";
            break;
        }
        const std::size_t n = sequenceLength(text);
        const auto c = static_cast<unsigned char>(text[0]);
        if (n == 0) {
            out += kReplacement;
        } else if (n == 1 && (c < 0x20 || c == 0x7f)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n == 0 ? 1 : n);
    }
    return out;
}

std::string terminalText(std::string_view text) {
    static constexpr std::string_view kRedraw = "\r\x1B[K";
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // Tested before the single characters, as its carriage return and escape would otherwise
        // be written out as \x0D and \x1B.
        if (text.starts_with(kRedraw)) {
            out += kRedraw;
            text.remove_prefix(kRedraw.size());
            continue;
        }
        const std::size_t n = sequenceLength(text);
        const auto c = static_cast<unsigned char>(text[0]);
        if (n == 0) {
            out += kReplacement;
        } else if (n == 1 && ((c < 0x20 && c != '\t') || c == 0x7f)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n == 0 ? 1 : n);
    }
    return out;
}

} // namespace vigil
