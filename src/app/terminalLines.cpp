/*
 * Gathers output until a line is whole, then sends it through terminalText to the stream behind; a
 * flush or the destructor sends an unfinished rest.
 */
#include "app/terminalLines.hpp"

#include "platform/core/text.hpp"

namespace vigil {

// The base is built before buffer_ exists, so it starts without a buffer and gets this one in the
// body.
TerminalLines::TerminalLines(std::ostream& to) : std::ostream(nullptr), buffer_(to) { rdbuf(&buffer_); }

TerminalLines::~TerminalLines() { buffer_.pubsync(); }

TerminalLines::Buffer::int_type TerminalLines::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (pending_.back() == '\n') emitLines();
    return c;
}

std::streamsize TerminalLines::Buffer::xsputn(const char* s, std::streamsize n) {
    pending_.append(s, static_cast<std::size_t>(n));
    emitLines();
    return n;
}

// A flush sends on what the line holds so far: the progress line is redrawn without ending.
int TerminalLines::Buffer::sync() {
    emitLines();
    if (!pending_.empty()) to_ << terminalText(pending_);
    pending_.clear();
    to_.flush();
    return to_ ? 0 : -1;
}

void TerminalLines::Buffer::emitLines() {
    std::size_t from = 0;
    for (std::size_t nl; (nl = pending_.find('\n', from)) != std::string::npos; from = nl + 1)
        to_ << terminalText(std::string_view(pending_).substr(from, nl - from)) << '\n';
    // What went out is dropped; an unfinished line moves to the front and waits for its newline.
    pending_.erase(0, from);
}

} // namespace vigil
