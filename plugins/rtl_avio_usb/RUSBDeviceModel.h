#pragma once
// What differs between the R-series camera families: their frame modes and the commands that set
// them, the start and stop of streaming, the packet headers of the streams, the cutting of stream
// frames into infrared frames, the measuring ranges and the non-uniformity correction.

#include "win/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnet
{
class RUSBConnection;

// One way of streaming a camera offers.
struct RUSBFrameMode
{
    int32_t id = -1;    // nominal frames per second (30, 15, 60, 120), 0 for older models' one mode
    int32_t parts = 1;  // infrared frames in one stream frame
    int32_t visual = 0; // 1 when the visual image streams too
    CString name;

    bool SameAs(const RUSBFrameMode& other) const
    {
        return id == other.id && parts == other.parts && visual == other.visual;
    }
    // "id:parts:visual", empty for a mode that cannot be selected (id <= 0).
    CString Format() const;
    // The stored form back; id -1 for fewer than three parts.
    static RUSBFrameMode Parse(const CString& text);
};

// One infrared frame inside a stream frame.
struct RUSBFramePart
{
    uint16_t frameNumber = 0;
    uint16_t height = 0;
    uint8_t* data = nullptr;
};

class RUSBDeviceModel
{
public:
    virtual ~RUSBDeviceModel() = default;
    virtual void GetFrameModes(std::vector<RUSBFrameMode>& modes, int& defaultIndex) const = 0;
    virtual bool SetFrameMode(RUSBConnection& connection, const RUSBFrameMode& mode) const = 0;
    virtual bool StartStream(RUSBConnection& connection, const RUSBFrameMode& mode) const = 0;
    virtual bool StopStream(RUSBConnection& connection, const RUSBFrameMode& mode) const = 0;
    // The header length of a stream packet; advances the packet counter. False: skip the packet.
    virtual bool GetInfraredPacketHeader(int width, const RUSBFrameMode& mode, const uint8_t* packet, size_t size,
                                         uint16_t& counter, size_t& headerLength) const;
    virtual bool GetVisualPacketHeader(int width, const RUSBFrameMode& mode, const uint8_t* packet, size_t size,
                                       uint16_t& counter, size_t& headerLength) const;
    // Cuts a stream frame of length bytes into its infrared frames; false when it is too short.
    virtual bool SplitInfraredFrame(uint16_t frameNumber, int width, int height, const RUSBFrameMode& mode,
                                    size_t length, uint8_t* data, std::vector<RUSBFramePart>& parts) const;
    virtual void Init(RUSBConnection&) const {}
    virtual void Shutdown(RUSBConnection&) const {}
    virtual void GetRanges(RUSBConnection& connection, std::vector<CString>& ranges) const;
    virtual int GetRange(RUSBConnection& connection) const;
    virtual bool SetRange(RUSBConnection& connection, int index) const;
    virtual bool Nuc(RUSBConnection& connection) const = 0;

    // The texts of the ranges in an "RRNG" reply; false (and the four fixed ranges) when the reply
    // is no table of ranges.
    static bool ParseRanges(const CString& reply, std::vector<CString>& ranges);
};

// Older models: one mode with the visual stream, 640-byte packet headers.
class RUSBDeviceModelLegacy : public RUSBDeviceModel
{
public:
    void GetFrameModes(std::vector<RUSBFrameMode>& modes, int& defaultIndex) const override;
    bool SetFrameMode(RUSBConnection&, const RUSBFrameMode&) const override { return true; }
    bool StartStream(RUSBConnection& connection, const RUSBFrameMode& mode) const override;
    bool StopStream(RUSBConnection& connection, const RUSBFrameMode& mode) const override;
    bool Nuc(RUSBConnection& connection) const override;
};

// The R550 family: four modes up to four infrared frames per stream frame.
class RUSBDeviceModelR550 : public RUSBDeviceModel
{
public:
    void GetFrameModes(std::vector<RUSBFrameMode>& modes, int& defaultIndex) const override;
    bool SetFrameMode(RUSBConnection& connection, const RUSBFrameMode& mode) const override;
    bool StartStream(RUSBConnection& connection, const RUSBFrameMode& mode) const override;
    bool StopStream(RUSBConnection& connection, const RUSBFrameMode& mode) const override;
    bool GetInfraredPacketHeader(int width, const RUSBFrameMode& mode, const uint8_t* packet, size_t size,
                                 uint16_t& counter, size_t& headerLength) const override;
    bool SplitInfraredFrame(uint16_t frameNumber, int width, int height, const RUSBFrameMode& mode, size_t length,
                            uint8_t* data, std::vector<RUSBFramePart>& parts) const override;
    // Leaves the camera in its 15 Hz mode with the visual stream.
    void Shutdown(RUSBConnection& connection) const override;
    bool Nuc(RUSBConnection& connection) const override;
};

// The R550 at 7.5 frames per second.
class RUSBDeviceModelR550_75 : public RUSBDeviceModelR550
{
public:
    void GetFrameModes(std::vector<RUSBFrameMode>& modes, int& defaultIndex) const override;
    bool SetFrameMode(RUSBConnection&, const RUSBFrameMode&) const override { return true; }
    bool StartStream(RUSBConnection& connection, const RUSBFrameMode& mode) const override;
    bool StopStream(RUSBConnection& connection, const RUSBFrameMode& mode) const override;
    void Shutdown(RUSBConnection&) const override {}
};
} // namespace quarnet
