#pragma once
// The raw image stream: live thermograms with per-frame records, sent as RTP packets over UDP to
// fixed destinations.
//
// Wire format (all numbers little endian). Every RTP packet (version 2, payload type 96, a 90 kHz
// timestamp from the frame's time, the marker bit on a frame's last packet) carries after its
// 12-byte header one fragment of a frame: frame number (u32), total frame size (u32), offset of
// this fragment (u32), then the fragment's bytes. The reassembled frame is:
//   "QSI1", width (u32), height (u32), pixel type (u32), flag (u32), UTC time in days (f64),
//   group count (u32), each group: name, entry count (u32), each entry: name, field count (u32),
//   each field: name, type (i32), text, value (f64); then width x height pixels (f32 for float,
//   u16 for word, none for no pixels). A text is its UTF-8 byte count (u16) and the bytes.

#include "win/String.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{
class CThermo;

// What a streamed image carries per pixel.
enum e_StreamedImagePixelType
{
    e_StreamedImageNoPixels = 0,
    e_StreamedImageFloat = 1, // the displayed values, 4 bytes per pixel
    e_StreamedImageWord = 2,  // the raw values, 2 bytes per pixel
};

// The settings of the raw image stream, read from the unnamed section of an INI text.
struct ImageServerConfiguration
{
    bool enabled = false;
    int basePort = 7102;
    std::vector<CString> destAddresses;
    int destPort = 7104;
    int packetSize = 1400;

    // Reads "Enabled", "BasePort", "DestAddresses", "DestPort" and "PacketSize"; missing keys keep
    // their defaults. On a refused value the error text is set and the configuration is left at
    // what was read so far.
    void ReadConfigurationFromString(const CString& text, CString& error);
};

// One field of a per-frame record.
struct SIField
{
    CString name;
    int type = 1; // 1: a number
    CString text;
    double value = 0;
};

struct SIEntry
{
    CString name;
    std::vector<SIField> fields;
};

struct SIGroup
{
    CString name;
    std::vector<SIEntry> entries;
};

// One frame as it goes on the wire (already serialised).
struct StreamedImage
{
    std::vector<uint8_t> bytes;
    double utcTime = 0;
};

// Serialises a frame with the pixels of the requested type, the flag and the records.
std::unique_ptr<StreamedImage> CreateStreamedImage(const CThermo& frame, int pixelType, int flag,
                                                   const std::vector<SIGroup>& groups);

class ImageServer
{
public:
    // Opens the sending socket (bound to the base port) for the configured destinations; throws
    // CCustomException when the socket cannot be opened or an address is not an IPv4 address.
    explicit ImageServer(const ImageServerConfiguration& configuration);
    ~ImageServer();
    ImageServer(const ImageServer&) = delete;
    ImageServer& operator=(const ImageServer&) = delete;

    // There is at least one destination.
    bool IsWithClients() const;
    // A frame is being sent on another thread.
    bool IsBusy() const { return m_busy.load() != 0; }
    // Sends the image to every destination from the calling thread; never waits for the network
    // (a full socket buffer drops the packet). Throws CCustomException on a send error.
    void StreamImage(const StreamedImage& image);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::atomic<int> m_busy{0};
};
} // namespace quarnet
