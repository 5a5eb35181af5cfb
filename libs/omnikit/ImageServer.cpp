/*
 * Turns a thermogram with its per-frame records into one block of bytes and sends that block in
 * RTP fragments over UDP. The settings come from an INI text, and an ImageServer built from them
 * opens one socket for all destinations. CreateStreamedImage needs no server, so a frame can be
 * serialised first and then handed to StreamImage, which cuts it into packets. The sequence and
 * frame numbers in Impl carry over from frame to frame and change without a lock, so calls to
 * StreamImage on one server have to come one after another.
 */
#include "omnikit/ImageServer.h"

#include "basalt/CustomException.h"
#include "basalt/IniFile.h"
#include "kalo/core/Thermo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace quarnet
{
namespace
{
constexpr size_t kRtpHeaderSize = 12;
constexpr size_t kFragmentHeaderSize = 12;
constexpr int kMinPacketSize = 64;
constexpr int kMaxPacketSize = 65507; // the largest UDP payload over IPv4

CString ImageServerTrim(const std::string& text)
{
    CString value(text.c_str());
    value.Trim();
    return value;
}

// An integer key of the section: absent keeps the value; a value that is not a whole number in
// [low, high] sets the error.
bool ReadImageServerInt(const CIniSection& section, const char* key, int low, int high, int& value, CString& error)
{
    CString text;
    if (!section.GetValueString(key, text))
        return true;
    text.Trim();
    const std::string& s = text.str();
    int parsed = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed);
    // from_chars stops at the first character it cannot use, so the end check refuses trailing
    // text such as "14x". A number too large for an int is reported in ec and not wrapped.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || parsed < low || parsed > high)
    {
        error = CString("Field '") + key + "' is missing or has a wrong value.";
        return false;
    }
    value = parsed;
    return true;
}

void PutImageU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutImageU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutImageF64(std::vector<uint8_t>& out, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void PutImageText(std::vector<uint8_t>& out, const CString& text)
{
    const std::string& s = text.str();
    // The length prefix has 16 bits, so longer text is cut to 65535 bytes; prefix and bytes then
    // agree and a reader stays in step with what follows.
    const size_t length = std::min<size_t>(s.size(), 0xFFFF);
    PutImageU16(out, static_cast<uint16_t>(length));
    out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(length));
}
} // namespace

void ImageServerConfiguration::ReadConfigurationFromString(const CString& text, CString& error)
{
    error.Empty();
    CIniFile ini;
    CIniReaderString reader(text);
    ini.Read(reader);
    const auto it = ini.find(CString());
    if (it == ini.end())
        return;
    const CIniSection& section = it->second;
    int enabledValue = enabled ? 1 : 0;
    if (!ReadImageServerInt(section, "Enabled", INT32_MIN, INT32_MAX, enabledValue, error))
        return;
    enabled = enabledValue != 0;
    if (!ReadImageServerInt(section, "BasePort", 1, 65535, basePort, error))
        return;
    // By RTP convention the data uses an even port and the odd one above it is left to RTCP, so
    // 7102 passes and 7103 is refused.
    if (basePort % 2 != 0)
    {
        error = "Field 'BasePort' is missing or has a wrong value.";
        return;
    }
    if (!ReadImageServerInt(section, "DestPort", 1, 65535, destPort, error))
        return;
    if (!ReadImageServerInt(section, "PacketSize", kMinPacketSize, kMaxPacketSize, packetSize, error))
        return;
    CString addresses;
    if (section.GetValueString("DestAddresses", addresses))
    {
        // A key that is present replaces the whole list, so an empty value leaves no destination.
        destAddresses.clear();
        const std::string& s = addresses.str();
        size_t start = 0;
        while (start <= s.size())
        {
            size_t end = s.find(';', start);
            if (end == std::string::npos)
                end = s.size();
            CString address = ImageServerTrim(s.substr(start, end - start));
            // Without a further ';' end is s.size(), so start becomes s.size() + 1 and the loop
            // ends. A trailing ';' gives one more empty piece, which is skipped.
            start = end + 1;
            if (address.IsEmpty())
                continue;
            in_addr parsed{};
            if (inet_pton(AF_INET, address.GetString(), &parsed) != 1)
            {
                error = "Field 'DestAddresses' is missing or has a wrong value.";
                return;
            }
            destAddresses.push_back(address);
        }
    }
}

std::unique_ptr<StreamedImage> CreateStreamedImage(const CThermo& frame, int pixelType, int flag,
                                                   const std::vector<SIGroup>& groups)
{
    auto image = std::make_unique<StreamedImage>();
    image->utcTime = frame.UTCDateTime();
    std::vector<uint8_t>& out = image->bytes;
    const int width = std::max(0, frame.m_width);
    const int height = std::max(0, frame.m_height);
    // Pixels go out only if the frame has the kind asked for. Otherwise the type is sent as
    // e_StreamedImageNoPixels, while width, height and records still go out, so the type field
    // tells a reader what follows the records.
    const bool hasPixels = (pixelType == e_StreamedImageFloat && frame.IsValidImage()) ||
                           (pixelType == e_StreamedImageWord && frame.m_raw != nullptr);
    const int sentType = hasPixels ? pixelType : e_StreamedImageNoPixels;
    out.insert(out.end(), {'Q', 'S', 'I', '1'});
    PutImageU32(out, static_cast<uint32_t>(width));
    PutImageU32(out, static_cast<uint32_t>(height));
    PutImageU32(out, static_cast<uint32_t>(sentType));
    PutImageU32(out, static_cast<uint32_t>(flag));
    PutImageF64(out, image->utcTime);
    PutImageU32(out, static_cast<uint32_t>(groups.size()));
    for (const SIGroup& group : groups)
    {
        PutImageText(out, group.name);
        PutImageU32(out, static_cast<uint32_t>(group.entries.size()));
        for (const SIEntry& entry : group.entries)
        {
            PutImageText(out, entry.name);
            PutImageU32(out, static_cast<uint32_t>(entry.fields.size()));
            for (const SIField& field : entry.fields)
            {
                PutImageText(out, field.name);
                PutImageU32(out, static_cast<uint32_t>(field.type));
                PutImageText(out, field.text);
                PutImageF64(out, field.value);
            }
        }
    }
    if (sentType == e_StreamedImageFloat)
    {
        out.reserve(out.size() + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float value = static_cast<float>(frame.GetPixelValueT_Work(x, y));
                uint32_t bits = 0;
                std::memcpy(&bits, &value, sizeof bits);
                PutImageU32(out, bits);
            }
    }
    else if (sentType == e_StreamedImageWord)
    {
        // Rows of the raw buffer lie RawDataWidth() values apart, which need not equal m_width, so
        // the stride gives the row offset and only width values of each row are sent.
        const int stride = frame.RawDataWidth();
        out.reserve(out.size() + static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                PutImageU16(out, frame.m_raw[static_cast<size_t>(y) * static_cast<size_t>(stride) + x]);
    }
    return image;
}

struct ImageServer::Impl
{
    int socket = -1;
    std::vector<sockaddr_in> destinations;
    size_t packetSize = 1400;
    uint16_t sequence = 0;
    uint32_t frameNumber = 0;
    uint32_t ssrc = 0;
};

ImageServer::ImageServer(const ImageServerConfiguration& configuration) : m_impl(std::make_unique<Impl>())
{
    // The configuration's fields are public and may be filled without the reader, so its limits
    // are applied again. StreamImage relies on this: a packet of 64 bytes still leaves 64 - 24 =
    // 40 for data.
    m_impl->packetSize = static_cast<size_t>(std::clamp(configuration.packetSize, kMinPacketSize, kMaxPacketSize));
    // The addresses are parsed before the socket is opened, so a throw here leaves no descriptor
    // behind; the destructor does not run for an object whose constructor throws.
    for (const CString& address : configuration.destAddresses)
    {
        sockaddr_in destination{};
        destination.sin_family = AF_INET;
        destination.sin_port = htons(static_cast<uint16_t>(configuration.destPort));
        if (inet_pton(AF_INET, address.GetString(), &destination.sin_addr) != 1)
            throw new CCustomException("RTP stream: '" + address + "' is not an IPv4 address.");
        m_impl->destinations.push_back(destination);
    }
    m_impl->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_impl->socket < 0)
        throw new CCustomException(CString("RTP stream: no socket: ") + std::strerror(errno));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(configuration.basePort));
    if (::bind(m_impl->socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
    {
        // close may change errno, so the reason for the failed bind is saved first. The socket is
        // closed by hand because the destructor will not run after the throw.
        const int error = errno;
        ::close(m_impl->socket);
        CString text;
        text.Format("RTP stream: the base port %d cannot be used: %s", configuration.basePort, std::strerror(error));
        throw new CCustomException(text);
    }
    std::random_device random;
    m_impl->ssrc = random();
    m_impl->sequence = static_cast<uint16_t>(random());
}

ImageServer::~ImageServer()
{
    if (m_impl->socket >= 0)
        ::close(m_impl->socket);
}

bool ImageServer::IsWithClients() const
{
    return !m_impl->destinations.empty();
}

void ImageServer::StreamImage(const StreamedImage& image)
{
    struct BusyGuard
    {
        std::atomic<int>& busy;
        explicit BusyGuard(std::atomic<int>& b) : busy(b) { busy.store(1); }
        ~BusyGuard() { busy.store(0); }
    } guard(m_busy);

    Impl& impl = *m_impl;
    const uint32_t frameNumber = impl.frameNumber++;
    const uint32_t total = static_cast<uint32_t>(image.bytes.size());
    // Days become 90 kHz ticks and are reduced modulo 2^32 while still a double, so one second
    // adds 90000 and the value wraps as RTP timestamps do. If rounding gives exactly 2^32, the
    // narrowing cast makes it 0. All packets of a frame share this value.
    const uint32_t timestamp = static_cast<uint32_t>(
        static_cast<uint64_t>(std::llround(std::fmod(image.utcTime * 86400.0 * 90000.0, 4294967296.0))));
    // With the default 1400 bytes this leaves 1376 for data: a frame of 3000 bytes goes out as
    // 1376, 1376 and 248 bytes at offsets 0, 1376 and 2752.
    const size_t chunk = impl.packetSize - kRtpHeaderSize - kFragmentHeaderSize;
    std::vector<uint8_t> packet;
    packet.reserve(impl.packetSize);
    size_t offset = 0;
    // The test comes last so that an image without bytes still yields one packet, with a total of
    // 0 and the marker set.
    do
    {
        const size_t length = std::min(chunk, image.bytes.size() - offset);
        const bool last = offset + length >= image.bytes.size();
        packet.clear();
        // RTP version 2 with no padding, extension or contributing sources. The byte after it is
        // 0x60 within a frame and 0xE0 on the last packet.
        packet.push_back(0x80);
        packet.push_back(static_cast<uint8_t>((last ? 0x80 : 0) | 96));
        // Counted per packet and not per destination, so all destinations get the same numbers; it
        // wraps from 65535 to 0. The RTP fields go high byte first, the fragment header after them
        // low byte first.
        const uint16_t sequence = impl.sequence++;
        packet.push_back(static_cast<uint8_t>(sequence >> 8));
        packet.push_back(static_cast<uint8_t>(sequence));
        for (int shift : {24, 16, 8, 0})
            packet.push_back(static_cast<uint8_t>(timestamp >> shift));
        for (int shift : {24, 16, 8, 0})
            packet.push_back(static_cast<uint8_t>(impl.ssrc >> shift));
        PutImageU32(packet, frameNumber);
        PutImageU32(packet, total);
        PutImageU32(packet, static_cast<uint32_t>(offset));
        packet.insert(packet.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      image.bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
        for (const sockaddr_in& destination : impl.destinations)
        {
            const ssize_t sent = ::sendto(impl.socket, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                          reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
            // A full buffer drops the packet rather than holding the acquisition thread; a peer
            // that is not listening is no error for a datagram stream.
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNREFUSED)
                throw new CCustomException(CString("RTP stream: sending failed: ") + std::strerror(errno));
        }
        offset += length;
    } while (offset < image.bytes.size());
}
} // namespace quarnet
