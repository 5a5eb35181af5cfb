#pragma once
// Reading telnet clients' bytes as text lines (kept apart from the daemon's sockets, so that it can
// be fuzzed alone).

#include <cstddef>
#include <string>
#include <vector>

namespace quarnet
{
// Splits bytes from a client into lines: telnet option sequences are dropped (an escaped 255 is
// kept), a line ends at a line feed or a carriage return (a line feed or NUL right after the
// carriage return belongs to it), other control characters but tab are dropped, and a line longer
// than the limit is skipped whole. A subnegotiation (IAC SB ... IAC SE) longer than
// kMaxSubnegotiation bytes is given up: what follows is read as text again, so a client cannot hide
// its lines behind one that never ends.
class TelnetLineReader
{
public:
    static constexpr size_t kMaxSubnegotiation = 256;

    explicit TelnetLineReader(size_t maxLineLength) : m_maxLineLength(maxLineLength) {}
    // Feeds bytes; complete lines are appended to lines, and skipped counts overlong ones.
    void Feed(const char* data, size_t size, std::vector<std::string>& lines, int& skipped);

private:
    enum class State
    {
        Text,
        Iac,    // after IAC
        Option, // after IAC WILL/WONT/DO/DONT: the option byte
        Sub,    // inside IAC SB ... IAC SE
        SubIac, // IAC inside a subnegotiation
        CarriageReturn,
    };
    void Byte(unsigned char c, std::vector<std::string>& lines, int& skipped);
    void EndLine(std::vector<std::string>& lines, int& skipped);

    size_t m_maxLineLength;
    State m_state = State::Text;
    std::string m_line;
    bool m_overlong = false;
    size_t m_subLength = 0;
};
} // namespace quarnet
