/*
 * Opens one camera over USB and keeps its settings, calibration and streams in step. The
 * constructor reads the two data blocks, picks the command set from the serial number and version
 * text, and gives the composer its calibration before packets can reach it. Later operations send
 * commands through the chosen model or the connection, and mode and range changes also reload the
 * calibration. To end a stream, the composer is stopped first and the camera second.
 */
#include "rtl_avio_usb/RUSBDevice.h"

#include "rtl_avio_usb/RUSBImageComposer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quarnet
{
namespace
{
constexpr size_t kInfoBuffer = 2048;
constexpr size_t kCalibrationBuffer = 2080;
constexpr size_t kSmallBuffer = 10;

// Reads a fixed-width field that ends at the first NUL or at its full length, so a field filled to
// the last byte needs no terminator. The caller must make sure that at + length lies inside the
// block.
CString TextField(const std::vector<uint8_t>& block, size_t at, size_t length)
{
    const char* p = reinterpret_cast<const char*>(block.data() + at);
    return CString(p, static_cast<int>(strnlen(p, length)));
}

CString Text(const std::vector<uint8_t>& bytes)
{
    return CString(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

bool StartsWithR550(const CString& serial)
{
    return serial.GetLength() >= 4 && CString(serial.GetString(), 4).CompareNoCase("R550") == 0;
}
} // namespace

RUSBDevice::RUSBDevice()
{
    if (!ReadCalibration())
        throw RUSBException(RUSBException::kCalibrationUnreadable, GetStatus());
    // The family is not known yet, so the stop commands of both ways of streaming are sent.
    m_connection.Execute(CString("STMW 0"));
    m_connection.Execute(CString("STRM 0"));
    m_connection.Execute(CString("RUNS"));
    m_modelName = TextField(m_infoBlock, 16, 16);
    m_serial = TextField(m_infoBlock, 32, 16);
    std::vector<uint8_t> version;
    const CString versionText = m_connection.Query(CString("RVER 1"), version) ? Text(version) : CString();
    m_model = &ChooseModel(m_serial, versionText);
    m_model->Init(m_connection);
    m_composer = std::make_unique<RUSBImageComposer>(*m_model);
    m_composer->LoadCalibration(m_infoBlock, m_calibrationBlock);
    // Connected after the calibration is loaded, so the composer does not get packets before it.
    m_connection.SetCallbackTarget(m_composer.get());
    std::vector<RUSBFrameMode> modes;
    int defaultIndex = 0;
    m_model->GetFrameModes(modes, defaultIndex);
    if (defaultIndex >= 0 && static_cast<size_t>(defaultIndex) < modes.size())
        m_mode = modes[static_cast<size_t>(defaultIndex)];
}

RUSBDevice::~RUSBDevice()
{
    if (m_composer && m_composer->IsRunning())
    {
        m_composer->Stop();
        m_model->StopStream(m_connection, m_mode);
    }
    // Shutdown may still send commands, as the R550 model does to set its 15 Hz mode, so it has to
    // come before Close.
    if (m_model)
        m_model->Shutdown(m_connection);
    // Closing clears the stream target, so no packet reaches the composer once it is freed.
    m_connection.Close();
    m_composer.reset();
}

// The text after the last comma of the version decides: with a serial starting with R550, "1.0,75"
// gives the 7.5 Hz model and "1.0,300" the R550 model. Any other ending, or no comma as after a
// failed version query, gives the legacy model. The objects are static and shared, so a device
// keeps a plain pointer and releases nothing.
const RUSBDeviceModel& RUSBDevice::ChooseModel(const CString& serial, const CString& version)
{
    static const RUSBDeviceModelLegacy legacy;
    static const RUSBDeviceModelR550 r550;
    static const RUSBDeviceModelR550_75 r550_75;
    const int comma = version.ReverseFind(',');
    if (StartsWithR550(serial) && comma >= 0)
    {
        const char* after = version.GetString() + comma + 1;
        if (std::strncmp(after, "300", 3) == 0)
            return r550;
        if (std::strncmp(after, "75", 2) == 0)
            return r550_75;
    }
    return legacy;
}

// Swaps the 16-bit values at offsets 0 and 4, then in each 8-byte record two 16-bit values and one
// 32-bit value, whose bytes 01 02 03 04 become 04 03 02 01. A second call would restore the
// camera's order, so a block is converted once per read.
void RUSBDevice::ConvertCalibration(uint8_t* block)
{
    std::swap(block[0], block[1]);
    std::swap(block[4], block[5]);
    for (size_t record = 8; record + 8 <= RUSBImageComposer::kCalibrationSize; record += 8)
    {
        uint8_t* r = block + record;
        std::swap(r[0], r[1]);
        std::swap(r[2], r[3]);
        std::reverse(r + 4, r + 8);
    }
}

bool RUSBDevice::ReadCalibration()
{
    m_infoBlock.assign(kInfoBuffer, 0);
    if (!m_connection.Query(CString("RCNJ"), m_infoBlock) || m_infoBlock.size() < RUSBImageComposer::kInfoSize)
        return false;
    m_calibrationBlock.assign(kCalibrationBuffer, 0);
    if (!m_connection.Query(CString("RTCD"), m_calibrationBlock) ||
        m_calibrationBlock.size() < RUSBImageComposer::kCalibrationSize)
        return false;
    ConvertCalibration(m_calibrationBlock.data());
    return true;
}

CString RUSBDevice::GetCameraName() const
{
    CString name;
    name.Format("%s - %s", m_modelName.GetString(), m_serial.GetString());
    return name;
}

void RUSBDevice::GetFrameModes(std::vector<RUSBFrameMode>& modes, int& defaultIndex) const
{
    m_model->GetFrameModes(modes, defaultIndex);
}

// Asking for the mode already set returns true without disturbing the stream. Otherwise a running
// stream is stopped and later restarted in whichever mode m_mode then holds. Sinks get 4, 4, 5, 5
// in that case, so a listener has to expect nested pairs.
bool RUSBDevice::SetFrameMode(const RUSBFrameMode& mode)
{
    if (mode.id <= 0)
        return false;
    if (mode.SameAs(m_mode))
        return true;
    FireStatus(4);
    const bool wasRunning = m_composer->IsRunning();
    if (wasRunning)
    {
        m_composer->Stop();
        m_model->StopStream(m_connection, m_mode);
    }
    // A mode the camera did not take is not stored: the frames would be cut wrongly, and the
    // settings would name a mode the camera is not in.
    const bool switched = m_model->SetFrameMode(m_connection, mode);
    const bool ok = switched && Recalibrate();
    if (switched)
    {
        // Stored even if the recalibration failed, because the camera is already in the new mode.
        // Visual video is switched off here but not on; that is left to the caller.
        m_mode = mode;
        if (!m_mode.visual)
            SetVisualEnabled(false);
    }
    if (wasRunning)
    {
        FireStatus(4);
        if (m_model->StartStream(m_connection, m_mode))
            m_composer->Start(m_mode, 0);
        FireStatus(5);
    }
    FireStatus(5);
    return ok;
}

bool RUSBDevice::StartStreaming(double framesPerSecond)
{
    FireStatus(4);
    if (m_composer->IsRunning())
    {
        m_composer->Stop();
        m_model->StopStream(m_connection, m_mode);
    }
    const bool started = m_model->StartStream(m_connection, m_mode);
    if (started)
        m_composer->Start(m_mode, framesPerSecond);
    FireStatus(5);
    return started;
}

void RUSBDevice::StopStreaming()
{
    if (!m_composer->IsRunning())
        return;
    m_composer->Stop();
    m_model->StopStream(m_connection, m_mode);
}

bool RUSBDevice::Recalibrate()
{
    return ReadCalibration() && m_composer->LoadCalibration(m_infoBlock, m_calibrationBlock);
}

int RUSBDevice::GetRange()
{
    // The camera is asked once and the index then kept; a negative value means not known yet.
    if (m_rangeIndex < 0)
        m_rangeIndex = m_model->GetRange(m_connection);
    return m_rangeIndex;
}

bool RUSBDevice::SetRange(int index)
{
    if (GetRange() == index)
        return true;
    FireStatus(4);
    bool ok = false;
    if (m_model->SetRange(m_connection, index) && ReadCalibration())
    {
        m_composer->LoadCalibration(m_infoBlock, m_calibrationBlock);
        // The index comes from the freshly read info block, low byte first, not from the argument:
        // bytes 2 and 0 give 2, bytes 1 and 1 give 257.
        m_rangeIndex = m_infoBlock[132] | (m_infoBlock[133] << 8);
        ok = true;
    }
    FireStatus(5);
    return ok;
}

void RUSBDevice::GetRanges(std::vector<CString>& ranges)
{
    m_model->GetRanges(m_connection, ranges);
}

bool RUSBDevice::IsVisualEnabled() const
{
    return m_composer->IsVisualEnabled();
}

void RUSBDevice::SetVisualEnabled(bool enabled)
{
    m_composer->SetVisualEnabled(enabled);
}

int RUSBDevice::GetFocus()
{
    std::vector<uint8_t> reply(kSmallBuffer);
    if (!m_connection.Query(CString("RSTS 6"), reply))
        return 0;
    return std::atoi(Text(reply).GetString());
}

void RUSBDevice::SetFocus(int position)
{
    CString command;
    command.Format("FCUS %d", position);
    m_connection.Execute(command);
}

void RUSBDevice::AutoFocus()
{
    m_connection.Execute(CString("SAFC"));
}

bool RUSBDevice::Nuc()
{
    return m_model->Nuc(m_connection);
}

// Uses nothing but the connection, so the constructor can call it for its exception before the
// model and the composer exist.
int RUSBDevice::GetStatus()
{
    std::vector<uint8_t> reply;
    if (!m_connection.Query(CString("RSTS 10"), reply))
        return 0;
    return std::atoi(Text(reply).GetString());
}

bool RUSBDevice::ExecuteCommand(const CString& command)
{
    return m_connection.Execute(command);
}

bool RUSBDevice::QueryCommand(const CString& command, std::vector<uint8_t>& buffer)
{
    return m_connection.Query(command, buffer);
}

void RUSBDevice::FireStatus(int32_t code)
{
    m_composer->Fire([](RUSBImageComposerEventSink* sink, int32_t c) { sink->OnStatus(c); }, code);
}
} // namespace quarnet
