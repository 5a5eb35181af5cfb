/*
 * Reads a GPS receiver on a background thread and turns its NMEA sentences into position reports
 * for a listener. CGPSReader opens the port and polls it; the bytes go to a CNmeaDecoder owned by
 * the thread, which assembles lines, verifies checksums and passes GGA and RMC sentences to their
 * handlers. Both handlers update the same m_fix, so a report also carries the last values that
 * only the other sentence supplies. The listener is called on the reader thread and must stay
 * alive until Stop has returned.
 */
#include "feedcore/GPSReader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace quarnet
{
namespace
{
constexpr double kKmPerNauticalMile = 1.852;
// Beyond these a field is not a receiver's value (and would not fit the record's floats).
constexpr double kMaxHeightMetres = 1e6;
constexpr double kMaxSpeedKnots = 1e6;
// Further fields are ignored; the handlers read no index above 9.
constexpr size_t kMaxFields = 24;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The whole field has to be a number, so "12.5x" fails. from_chars also accepts "inf" and "nan",
// hence the finite test. The value may have been written even when the result is false.
bool ReadNumber(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool ReadInt(std::string_view text, int& value)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// True for empty text, so callers check the length first.
bool AllDigits(std::string_view text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "ddmm.mmmm" (degreeDigits 2) or "dddmm.mmmm" (3) with its hemisphere; false unless it reads as
// a coordinate within the limit.
bool ReadCoordinate(std::string_view value, std::string_view hemisphere, size_t degreeDigits, double limit,
                    double& degrees)
{
    // "4807.038" with "N" splits into 48 degrees and 7.038 minutes, giving 48 + 7.038 / 60 =
    // 48.1173. The digit test keeps out a sign, which ReadInt alone would accept.
    if (value.size() < degreeDigits + 2 || !AllDigits(value.substr(0, degreeDigits)))
        return false;
    int whole = 0;
    double minutes = 0;
    if (!ReadInt(value.substr(0, degreeDigits), whole) || !ReadNumber(value.substr(degreeDigits), minutes))
        return false;
    if (minutes < 0 || minutes >= 60)
        return false;
    degrees = whole + minutes / 60.0;
    // Tested before the sign is applied, so one positive limit serves both hemispheres.
    if (degrees > limit)
        return false;
    const char h = hemisphere.size() == 1 ? hemisphere[0] : '\0';
    if (h == 'S' || h == 'W')
        degrees = -degrees;
    else if (h != 'N' && h != 'E')
        return false;
    return true;
}

// "hhmmss" with optional decimals as "hh:mm:ss"; empty when it does not read.
CString ReadTime(std::string_view text)
{
    if (text.size() < 6 || !AllDigits(text.substr(0, 6)))
        return CString();
    const int h = (text[0] - '0') * 10 + (text[1] - '0');
    const int m = (text[2] - '0') * 10 + (text[3] - '0');
    const int s = (text[4] - '0') * 10 + (text[5] - '0');
    // Second 60 is allowed because UTC can contain a leap second.
    if (h > 23 || m > 59 || s > 60)
        return CString();
    CString time;
    time.Format("%02d:%02d:%02d", h, m, s);
    return time;
}

// "ddmmyy" as "YYYY-MM-DD" (years 80 to 99 are 1980 to 1999); empty when it does not read.
CString ReadDate(std::string_view text)
{
    if (text.size() != 6 || !AllDigits(text))
        return CString();
    const int d = (text[0] - '0') * 10 + (text[1] - '0');
    const int mo = (text[2] - '0') * 10 + (text[3] - '0');
    const int y = (text[4] - '0') * 10 + (text[5] - '0');
    if (d < 1 || d > 31 || mo < 1 || mo > 12)
        return CString();
    CString date;
    date.Format("%04d-%02d-%02d", y >= 80 ? 1900 + y : 2000 + y, mo, d);
    return date;
}
} // namespace

// --- decoder ---

void CNmeaDecoder::Feed(const char* data, size_t size)
{
    // A sentence may be spread over several calls; m_line and m_discarding carry the unfinished
    // line across them.
    for (size_t i = 0; i < size; ++i)
    {
        const char c = data[i];
        if (c == '\r' || c == '\n')
        {
            // With "\r\n" the second character finds m_line already empty, so a line is not
            // decoded twice.
            if (!m_discarding && !m_line.empty())
                OnLine(m_line);
            m_line.clear();
            m_discarding = false;
            continue;
        }
        if (m_discarding)
            continue;
        // An overlong line is dropped up to its line end. Clearing the buffer alone would let the
        // remainder pass as a new line.
        if (m_line.size() >= kMaxLine)
        {
            m_line.clear();
            m_discarding = true;
            continue;
        }
        m_line.push_back(c);
    }
}

void CNmeaDecoder::OnLine(std::string_view line)
{
    // Noise before the sentence start is dropped.
    const size_t start = line.find('$');
    if (start == std::string_view::npos)
        return;
    line.remove_prefix(start + 1);
    const size_t star = line.find('*');
    if (star != std::string_view::npos)
    {
        // Exactly two hex digits must follow the star; a sentence without a star is decoded
        // without this check.
        if (line.size() != star + 3)
            return;
        const int high = HexDigit(line[star + 1]);
        const int low = HexDigit(line[star + 2]);
        if (high < 0 || low < 0)
            return;
        // The checksum is the XOR of the characters between '$' and '*'. "*47" stands for 4 * 16 +
        // 7 = 71.
        unsigned char sum = 0;
        for (size_t i = 0; i < star; ++i)
            sum ^= static_cast<unsigned char>(line[i]);
        if (sum != high * 16 + low)
            return;
        line = line.substr(0, star);
    }
    std::string_view fields[kMaxFields];
    size_t count = 0;
    while (count < kMaxFields)
    {
        // Without another comma substr takes the rest as the last field. Empty fields are kept,
        // since the handlers address fields by position. The views point into the line's buffer,
        // which Feed clears after OnLine returns.
        const size_t comma = line.find(',');
        fields[count++] = line.substr(0, comma);
        if (comma == std::string_view::npos)
            break;
        line.remove_prefix(comma + 1);
    }
    // Talker (two letters) and sentence type.
    if (fields[0].size() != 5)
        return;
    // The talker is skipped, so "GPGGA" and "GNGGA" are handled alike.
    const std::string_view type = fields[0].substr(2);
    if (type == "GGA")
        OnGGA(fields, count);
    else if (type == "RMC")
        OnRMC(fields, count);
}

void CNmeaDecoder::OnGGA(const std::string_view* f, size_t count)
{
    // GGA,time,lat,N,lon,E,quality,satellites,hdop,height,M,...
    if (count < 10)
        return;
    int quality = 0;
    if (!ReadInt(f[6], quality) || quality < 0)
        return;
    // Quality 0 means no fix. It is handled before time and position are read, because those
    // fields may then be empty.
    if (quality == 0)
    {
        Report(false);
        return;
    }
    const CString time = ReadTime(f[1]);
    double latitude = 0;
    double longitude = 0;
    // Time and position are read into locals first, so a sentence that fails here leaves the last
    // m_fix untouched.
    if (time.IsEmpty() || !ReadCoordinate(f[2], f[3], 2, 90, latitude) ||
        !ReadCoordinate(f[4], f[5], 3, 180, longitude))
        return;
    // GGA carries no date, so the one from the last RMC sentence is put in front; until one has
    // arrived the time stands alone.
    m_fix.m_time = m_date.IsEmpty() ? time : m_date + " " + time;
    m_fix.m_latitude = latitude;
    m_fix.m_longitude = longitude;
    m_fix.m_quality = quality;
    int satellites = 0;
    // Satellites and height are optional: a field that does not read keeps its previous value and
    // the position is still reported.
    if (ReadInt(f[7], satellites) && satellites >= 0)
        m_fix.m_satellites = satellites;
    double height = 0;
    if (ReadNumber(f[9], height) && std::fabs(height) <= kMaxHeightMetres)
        m_fix.m_height = static_cast<float>(height);
    Report(true);
}

void CNmeaDecoder::OnRMC(const std::string_view* f, size_t count)
{
    // RMC,time,status,lat,N,lon,E,speed (knots),course,date,...
    if (count < 10)
        return;
    // Status V says the position is not valid and A that it is; any other status is ignored
    // without a report.
    if (f[2] == "V")
    {
        Report(false);
        return;
    }
    if (f[2] != "A")
        return;
    const CString time = ReadTime(f[1]);
    const CString date = ReadDate(f[9]);
    double latitude = 0;
    double longitude = 0;
    if (time.IsEmpty() || date.IsEmpty() || !ReadCoordinate(f[3], f[4], 2, 90, latitude) ||
        !ReadCoordinate(f[5], f[6], 3, 180, longitude))
        return;
    // Kept for the GGA sentences that follow.
    m_date = date;
    m_fix.m_time = date + " " + time;
    m_fix.m_latitude = latitude;
    m_fix.m_longitude = longitude;
    double knots = 0;
    // Speed is stored in km/h: 10 knots become 18.52.
    if (ReadNumber(f[7], knots) && knots >= 0 && knots <= kMaxSpeedKnots)
        m_fix.m_speed = static_cast<float>(knots * kKmPerNauticalMile);
    double course = 0;
    // An empty or out-of-range course keeps the previous bearing.
    if (ReadNumber(f[8], course) && course >= 0 && course <= 360)
        m_fix.m_bearing = static_cast<float>(course);
    Report(true);
}

void CNmeaDecoder::Report(bool valid)
{
    if (!m_listener)
        return;
    if (valid)
    {
        // Makes a later loss reportable; a receiver that has never had a position causes no
        // OnPositionLost here.
        m_hasFix = true;
        m_listener->OnPosition(m_fix);
        return;
    }
    // The receiver says it has no position: told once, until it has one again.
    if (!m_hasFix)
        return;
    m_hasFix = false;
    m_listener->OnPositionLost();
}

// --- reader ---

CGPSReader::~CGPSReader()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    Stop();
}

void CGPSReader::SetComPort(const CString& port)
{
    // Takes effect at the next Start, which derives the device path from it.
    m_port = port;
}

CString CGPSReader::DevicePath(const CString& port)
{
    const std::string_view name(port.GetString(), static_cast<size_t>(port.GetLength()));
    // "COM3" becomes "/dev/ttyS2", as the ttyS devices count from 0. Names that do not fit, "COM0"
    // included, are used unchanged as a path.
    if (name.size() > 3 && (name.substr(0, 3) == "COM" || name.substr(0, 3) == "com") && AllDigits(name.substr(3)))
    {
        int number = 0;
        if (ReadInt(name.substr(3), number) && number >= 1)
        {
            CString path;
            path.Format("/dev/ttyS%d", number - 1);
            return path;
        }
    }
    return port;
}

bool CGPSReader::Start(IGPSListener* listener)
{
    // Ends a previous run first, so its thread and descriptors are not overwritten. This happens
    // even if the new start then fails.
    Stop();
    const CString path = DevicePath(m_port);
    if (path.IsEmpty() || !listener)
        return false;
    // O_NOCTTY keeps the port from becoming the process's controlling terminal; O_NONBLOCK keeps
    // open from waiting for a carrier and read from blocking.
    const int fd = ::open(path.GetString(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A path that is not a terminal, such as a file or pipe, is read without line settings.
    if (::isatty(fd))
    {
        // Receivers talk 4800 baud, 8 data bits, no parity, one stop bit.
        termios tty{};
        if (::tcgetattr(fd, &tty) == 0)
        {
            ::cfmakeraw(&tty);
            ::cfsetispeed(&tty, B4800);
            ::cfsetospeed(&tty, B4800);
            // CLOCAL ignores the modem control lines and CREAD enables reception.
            tty.c_cflag |= CLOCAL | CREAD;
            ::tcsetattr(fd, TCSANOW, &tty);
        }
    }
    // The pipe lets Stop interrupt a poll that has no timeout. On failure fd must be closed here,
    // because m_fd does not hold it yet.
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
    {
        ::close(fd);
        return false;
    }
    // The members are set before the thread starts, since Run reads them at once.
    m_fd = fd;
    m_stop = false;
    m_thread = std::thread([this, listener] { Run(listener); });
    return true;
}

void CGPSReader::Stop()
{
    // A thread whose Run has ended by itself is still joinable and is cleaned up here too. Stop
    // must not be called from a listener callback, because the reader thread cannot join itself.
    if (m_thread.joinable())
    {
        // The flag is set before the byte is written, so the woken thread finds it set.
        m_stop = true;
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &wake, 1);
        m_thread.join();
    }
    // Closed only after the join, while no thread polls them any more. The -1 makes a repeated
    // Stop harmless.
    for (int* fd : {&m_fd, &m_wake[0], &m_wake[1]})
        if (*fd >= 0)
        {
            ::close(*fd);
            *fd = -1;
        }
}

void CGPSReader::Run(IGPSListener* listener)
{
    // A new decoder for each run keeps half a line or an old date from carrying over.
    CNmeaDecoder decoder(listener);
    char buffer[512];
    while (!m_stop)
    {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (m_stop || (fds[1].revents & POLLIN))
            break;
        // Hang-up and error also lead to read, which delivers remaining data first and then shows
        // the end as 0 or an error code.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
        {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                decoder.Feed(buffer, static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            {
                // The thread ends after this; reading again takes a new Start.
                decoder.ReceiverGone();
                break;
            }
        }
    }
}
} // namespace quarnet
