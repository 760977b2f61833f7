#pragma once

// What the program prints to its terminal quotes paths, arguments and names from files: a path
// holding a line break would make one message two lines, a control character could move the
// terminal's cursor, and bytes that are not UTF-8 reach scripts that read the output. Every line
// of the standard output and error passes through here on its way out.

#include <ostream>
#include <streambuf>
#include <string>

namespace vigil {

/// A stream that writes to `to` line by line, each line as `terminalText` gives it.
class TerminalLines final : public std::ostream {
public:
    explicit TerminalLines(std::ostream& to);
    ~TerminalLines() override;
    TerminalLines(const TerminalLines&) = delete;
    TerminalLines& operator=(const TerminalLines&) = delete;

private:
    class Buffer final : public std::streambuf {
    public:
        explicit Buffer(std::ostream& to) : to_(to) {}
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        void emitLines();
        std::ostream& to_;
        std::string pending_;
    };
    Buffer buffer_;
};

} // namespace vigil
