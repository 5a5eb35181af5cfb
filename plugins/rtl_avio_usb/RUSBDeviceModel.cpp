/*
 * Turns operations such as starting a stream or choosing a range into the text commands of each
 * camera family. The base class holds the range handling and the plain packet layout, and the
 * derived classes replace what differs. During streaming the packet header methods report how many
 * header bytes a packet has, and the split method cuts an assembled frame into infrared parts. The
 * models have no fields: counters, buffers and the connection belong to the caller, so one object
 * can serve several devices.
 */
#include "rtl_avio_usb/RUSBDeviceModel.h"

#include "basalt/Utils.h"
#include "kalo/core/TemperatureUnit.h"
#include "rtl_avio_usb/RUSBConnection.h"

#include <cerrno>
#include <cstdlib>

namespace quarnet
{
namespace
{
constexpr size_t kShortHeader = 640;
constexpr size_t kLongHeader = 1280;
constexpr size_t kLargestPacketWithoutHeader = 95999;
constexpr size_t kRangeBuffer = 10;
constexpr int kTokensPerRange = 9;

// Splits at every separator, empty pieces included.
std::vector<CString> Split(const CString& text, char separator)
{
    std::vector<CString> pieces;
    const char* p = text.GetString();
    const int length = text.GetLength();
    int start = 0;
    // Runs one step past the last character so that the last piece is stored too: "30:1:0" gives
    // three pieces, and an empty text gives one empty piece.
    for (int i = 0; i <= length; ++i)
        if (i == length || p[i] == separator)
        {
            pieces.emplace_back(p + start, i - start);
            start = i + 1;
        }
    return pieces;
}

// A whole number of a text as atoi reads it, kept within int.
long long LeadingNumber(const CString& text)
{
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // taken for a new one.
    errno = 0;
    const long long value = std::strtoll(text.GetString(), nullptr, 10);
    return errno == ERANGE ? 0 : value;
}

CString RangeText(double lowCelsius, double highCelsius)
{
    const double low = KelvinToCurrentUnit(lowCelsius + 273.15);
    const double high = KelvinToCurrentUnit(highCelsius + 273.15);
    CString text;
    text.Format("%s - %s", T2S(nullptr, low).GetString(), T2SU(nullptr, high, 0, 1).GetString());
    return text;
}

// Stands in for a range table that could not be read. Clearing first also drops ranges parsed
// before an error was found.
void FixedRanges(std::vector<CString>& ranges)
{
    ranges.clear();
    const double bounds[][2] = {{-20, 60}, {-40, 120}, {0, 500}, {0, 2000}};
    for (const auto& b : bounds)
        ranges.push_back(RangeText(b[0], b[1]));
}

bool Command(RUSBConnection& connection, const char* command)
{
    return connection.Execute(CString(command));
}
} // namespace

CString RUSBFrameMode::Format() const
{
    if (id <= 0)
        return CString();
    CString text;
    text.Format("%d:%d:%d", id, parts, visual);
    return text;
}

// A piece without leading digits reads as 0, and pieces after the third are ignored. The name is
// not part of the text and stays empty; SameAs does not compare it.
RUSBFrameMode RUSBFrameMode::Parse(const CString& text)
{
    RUSBFrameMode mode;
    const std::vector<CString> pieces = Split(text, ':');
    if (pieces.size() < 3)
        return mode;
    mode.id = std::atoi(pieces[0].GetString());
    mode.parts = std::atoi(pieces[1].GetString());
    mode.visual = std::atoi(pieces[2].GetString());
    return mode;
}

// ---- what every family shares ----

bool RUSBDeviceModel::GetInfraredPacketHeader(int, const RUSBFrameMode&, const uint8_t*, size_t, uint16_t& counter,
                                              size_t& headerLength) const
{
    headerLength = kShortHeader;
    ++counter;
    return true;
}

bool RUSBDeviceModel::GetVisualPacketHeader(int, const RUSBFrameMode&, const uint8_t*, size_t, uint16_t& counter,
                                            size_t& headerLength) const
{
    headerLength = kShortHeader;
    ++counter;
    return true;
}

bool RUSBDeviceModel::SplitInfraredFrame(uint16_t frameNumber, int width, int height, const RUSBFrameMode&,
                                         size_t length, uint8_t* data, std::vector<RUSBFramePart>& parts) const
{
    parts.clear();
    // Two bytes per pixel: 320 x 240 needs 153600 bytes. The part points into the caller's buffer
    // and is valid as long as that is.
    const size_t frameBytes = static_cast<size_t>(width) * height * 2;
    if (width <= 0 || height <= 0 || length < frameBytes)
        return false;
    parts.push_back(RUSBFramePart{frameNumber, static_cast<uint16_t>(height), data});
    return true;
}

int RUSBDeviceModel::GetRange(RUSBConnection& connection) const
{
    std::vector<uint8_t> reply(kRangeBuffer);
    if (!connection.Query(CString("RSTS 2"), reply) || reply.empty())
        return 0;
    // The camera counts ranges from 1 and the program from 0: "3" becomes index 2, and SetRange
    // adds the 1 again.
    return reply[0] - '1';
}

bool RUSBDeviceModel::SetRange(RUSBConnection& connection, int index) const
{
    CString command;
    command.Format("RNGS %d", index + 1);
    return connection.Execute(command);
}

void RUSBDeviceModel::GetRanges(RUSBConnection& connection, std::vector<CString>& ranges) const
{
    std::vector<uint8_t> reply(1024);
    // A failed query becomes an empty text, for which ParseRanges supplies the fixed ranges.
    if (!connection.Query(CString("RRNG"), reply))
        reply.clear();
    ParseRanges(CString(reinterpret_cast<const char*>(reply.data()), static_cast<int>(reply.size())), ranges);
}

// The reply is a count and then nine tokens per range, of which the first four are used: whole and
// decimal part of the lower bound, then of the upper. "1,-20,0,60,0" and five more tokens give
// -20.0 to 60.0 Celsius. A count of 0 or less gives an empty list and true.
bool RUSBDeviceModel::ParseRanges(const CString& reply, std::vector<CString>& ranges)
{
    ranges.clear();
    const std::vector<CString> tokens = reply.IsEmpty() ? std::vector<CString>() : Split(reply, ',');
    if (tokens.empty())
    {
        FixedRanges(ranges);
        return false;
    }
    const long long count = LeadingNumber(tokens[0]);
    if (count <= 0)
        return true;
    // Compared by division: a huge count must not overflow the token count it needs.
    if (count > static_cast<long long>((tokens.size() - 1) / kTokensPerRange))
    {
        // Two ranges need 19 tokens. With 18, (18 - 1) / 9 is 1, less than the count of 2, and the
        // whole table is dropped.
        FixedRanges(ranges);
        return false;
    }
    for (long long k = 0; k < count; ++k)
    {
        const size_t at = static_cast<size_t>(kTokensPerRange * k + 1);
        double low = 0, high = 0;
        if (!StringToDouble(tokens[at] + "." + tokens[at + 1], &low) ||
            !StringToDouble(tokens[at + 2] + "." + tokens[at + 3], &high))
        {
            FixedRanges(ranges);
            return false;
        }
        ranges.push_back(RangeText(low, high));
    }
    return true;
}

// ---- older models ----

void RUSBDeviceModelLegacy::GetFrameModes(std::vector<RUSBFrameMode>& modes, int& defaultIndex) const
{
    // With id 0, Format returns an empty text and RUSBDevice::SetFrameMode refuses the mode; it is
    // in use as the default from the start.
    modes.push_back(RUSBFrameMode{0, 1, 1, "IR+Visual"});
    defaultIndex = 0;
}

bool RUSBDeviceModelLegacy::StartStream(RUSBConnection& connection, const RUSBFrameMode&) const
{
    Command(connection, "SFRM 0,60");
    if (Command(connection, "STRM 1"))
        return true;
    // After a refused start, FRZE and RUNS are sent, the pair Nuc also uses, and the start is
    // tried once more; that second answer is final.
    Command(connection, "FRZE");
    Command(connection, "RUNS");
    Command(connection, "SFRM 0,60");
    return Command(connection, "STRM 1");
}

bool RUSBDeviceModelLegacy::StopStream(RUSBConnection& connection, const RUSBFrameMode&) const
{
    return Command(connection, "STRM 0");
}

bool RUSBDeviceModelLegacy::Nuc(RUSBConnection& connection) const
{
    return Command(connection, "FRZE") && Command(connection, "RUNS");
}

// ---- the R550 family ----

void RUSBDeviceModelR550::GetFrameModes(std::vector<RUSBFrameMode>& modes, int& defaultIndex) const
{
    modes.push_back(RUSBFrameMode{30, 1, 0, "IR 30 Hz"});
    modes.push_back(RUSBFrameMode{15, 1, 1, "IR+Visual 15 Hz"});
    modes.push_back(RUSBFrameMode{60, 2, 0, "IR HF 60 Hz"});
    modes.push_back(RUSBFrameMode{120, 4, 0, "IR QF 120 Hz"});
    defaultIndex = 0;
}

// The answer to SWDM decides the result; those to SWDG and SDSP are ignored. Modes 15 and 30 get
// the same settings and differ in the command StartStream sends.
bool RUSBDeviceModelR550::SetFrameMode(RUSBConnection& connection, const RUSBFrameMode& mode) const
{
    switch (mode.id)
    {
    case 15:
    case 30:
        if (!Command(connection, "SWDM 0"))
            return false;
        Command(connection, "SWDG 0");
        Command(connection, "SDSP 0");
        return true;
    case 60:
        Command(connection, "SWDG 1");
        Command(connection, "SDSP 1");
        return Command(connection, "SWDM 1");
    case 120:
        Command(connection, "SWDG 2");
        Command(connection, "SDSP 1");
        return Command(connection, "SWDM 2");
    default:
        return false;
    }
}

bool RUSBDeviceModelR550::StartStream(RUSBConnection& connection, const RUSBFrameMode& mode) const
{
    switch (mode.id)
    {
    case 15:
        return Command(connection, "STRM 1");
    case 30:
        return Command(connection, "STRM 4");
    case 60:
    case 120:
        return Command(connection, "STMW 1");
    default:
        return false;
    }
}

// Modes with several parts are started by STMW and the others by STRM, so the mode passed in has
// to be the one now streaming, not the one to come.
bool RUSBDeviceModelR550::StopStream(RUSBConnection& connection, const RUSBFrameMode& mode) const
{
    return Command(connection, mode.parts > 1 ? "STMW 0" : "STRM 0");
}

bool RUSBDeviceModelR550::GetInfraredPacketHeader(int width, const RUSBFrameMode& mode, const uint8_t* packet,
                                                  size_t size, uint16_t& counter, size_t& headerLength) const
{
    switch (mode.id)
    {
    case 15:
        return RUSBDeviceModel::GetInfraredPacketHeader(width, mode, packet, size, counter, headerLength);
    case 30:
    case 60:
    case 120:
        // A frame's first large packet carries the header; a short packet ends a frame.
        if (size > kLargestPacketWithoutHeader)
        {
            // From counter 0, two large packets and a short one get header lengths 1280, 0 and 0.
            // The short one sets the counter to 3, a multiple of 3, so the next large packet again
            // counts as a frame's first.
            headerLength = counter % 3 == 0 ? kLongHeader : 0;
            ++counter;
        }
        else
        {
            headerLength = 0;
            counter = 3;
        }
        return true;
    default:
        return false;
    }
}

bool RUSBDeviceModelR550::SplitInfraredFrame(uint16_t frameNumber, int width, int height, const RUSBFrameMode& mode,
                                             size_t length, uint8_t* data, std::vector<RUSBFramePart>& parts) const
{
    if (mode.parts < 2)
        return RUSBDeviceModel::SplitInfraredFrame(frameNumber, width, height, mode, length, data, parts);
    parts.clear();
    const size_t count = static_cast<size_t>(mode.parts);
    const size_t frameBytes = static_cast<size_t>(width) * height * 2;
    // The first part's header was already counted with its packet, so count - 1 headers remain
    // between the parts. For 320 x 240 in two parts, 153600 + 1280 = 154880 bytes are needed, and
    // part 1 starts at 76800 + 1280 = 78080 with 120 rows.
    if (width <= 0 || height <= 0 || length < (count - 1) * kLongHeader + frameBytes)
        return false;
    const uint16_t partHeight = static_cast<uint16_t>(height / mode.parts);
    if (partHeight == 0)
        return false;
    for (size_t k = 0; k < count; ++k)
        parts.push_back(RUSBFramePart{static_cast<uint16_t>(frameNumber + k), partHeight,
                                      data + k * (frameBytes / count + kLongHeader)});
    return true;
}

void RUSBDeviceModelR550::Shutdown(RUSBConnection& connection) const
{
    // SetFrameMode looks at the id alone, so the name can stay empty.
    SetFrameMode(connection, RUSBFrameMode{15, 1, 1, CString()});
}

bool RUSBDeviceModelR550::Nuc(RUSBConnection& connection) const
{
    return Command(connection, "EANO 0");
}

// ---- the R550 at 7.5 frames per second ----

void RUSBDeviceModelR550_75::GetFrameModes(std::vector<RUSBFrameMode>& modes, int& defaultIndex) const
{
    // The ids 30 and 15 are not rates here. They select the inherited packet handling: 1280-byte
    // headers on a frame's first packet for 30, 640-byte headers on each packet for 15.
    modes.push_back(RUSBFrameMode{30, 1, 0, "IR 7.5 Hz"});
    modes.push_back(RUSBFrameMode{15, 1, 1, "IR+Visual 7.5 Hz"});
    defaultIndex = 0;
}

bool RUSBDeviceModelR550_75::StartStream(RUSBConnection& connection, const RUSBFrameMode& mode) const
{
    return Command(connection, mode.visual ? "STRM 1" : "STRM 4");
}

bool RUSBDeviceModelR550_75::StopStream(RUSBConnection& connection, const RUSBFrameMode&) const
{
    // Both modes of this model have one part, so the STMW command is not needed.
    return Command(connection, "STRM 0");
}
} // namespace quarnet
