/*
 * Turns raw client bytes into text lines with a state machine that takes one byte at a time. All
 * progress lives in members, so a line or option sequence may be split across any number of Feed
 * calls. Byte either consumes a byte as protocol or line end, or falls out of its switch to append
 * it to the current line.
 */
#include "omnikit/TelnetLineReader.h"

namespace quarnet
{
namespace
{
constexpr unsigned char kLineReaderIac = 255;
constexpr unsigned char kLineReaderSe = 240;
constexpr unsigned char kLineReaderSb = 250;
constexpr unsigned char kLineReaderWill = 251;
constexpr unsigned char kLineReaderDont = 254;
} // namespace

void TelnetLineReader::Feed(const char* data, size_t size, std::vector<std::string>& lines, int& skipped)
{
    for (size_t i = 0; i < size; ++i)
        Byte(static_cast<unsigned char>(data[i]), lines, skipped);
}

void TelnetLineReader::EndLine(std::vector<std::string>& lines, int& skipped)
{
    // An overlong line is only counted; the flag and the text are reset for both outcomes, so the
    // next line starts fresh.
    if (m_overlong)
        ++skipped;
    else
        lines.push_back(m_line);
    m_line.clear();
    m_overlong = false;
}

void TelnetLineReader::Byte(unsigned char c, std::vector<std::string>& lines, int& skipped)
{
    switch (m_state)
    {
    case State::Iac:
        m_state = State::Text;
        if (c == kLineReaderIac)
            break; // an escaped 255: a data byte, kept below
        if (c >= kLineReaderWill && c <= kLineReaderDont)
            m_state = State::Option;
        else if (c == kLineReaderSb)
        {
            m_state = State::Sub;
            m_subLength = 0;
        }
        return; // any other command is two bytes long
    case State::Option:
        m_state = State::Text;
        return;
    case State::Sub:
        if (++m_subLength > kMaxSubnegotiation)
            m_state = State::Text;
        else if (c == kLineReaderIac)
            m_state = State::SubIac;
        return;
    case State::SubIac:
        // IAC followed by anything but SE resumes the subnegotiation, and the byte still counts
        // towards the limit.
        m_state = c == kLineReaderSe || ++m_subLength > kMaxSubnegotiation ? State::Text : State::Sub;
        return;
    case State::CarriageReturn:
        m_state = State::Text;
        if (c == '\n' || c == '\0')
            return;
        [[fallthrough]];
    case State::Text:
        if (c == kLineReaderIac)
        {
            m_state = State::Iac;
            return;
        }
        if (c == '\n' || c == '\r')
        {
            EndLine(lines, skipped);
            if (c == '\r')
                m_state = State::CarriageReturn;
            return;
        }
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return;
        break;
    }
    // With a limit of 4, "abcd" is kept and a fifth byte marks the line overlong.
    if (m_line.size() >= m_maxLineLength)
        m_overlong = true;
    else
        m_line.push_back(static_cast<char>(c));
}
} // namespace quarnet
