#pragma once
// One opened R-series camera: its USB connection, its information and calibration blocks, the
// command set of its family, the composer of its streams and the operations the source and the
// control window use. A device exists only opened; the last reference closes it.

#include "basalt/RefCount.h"
#include "rtl_avio_usb/RUSBConnection.h"
#include "rtl_avio_usb/RUSBDeviceModel.h"

#include <memory>
#include <vector>

namespace quarnet
{
class RUSBImageComposer;

class RUSBDevice : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static constexpr int kFocusMin = 0;
    static constexpr int kFocusMax = 1023;

    // Opens the camera; throws RUSBException.
    RUSBDevice();
    ~RUSBDevice() override;

    CString GetCameraName() const;
    const CString& GetSerial() const { return m_serial; }
    const CString& GetModelName() const { return m_modelName; }
    const RUSBDeviceModel& GetModel() const { return *m_model; }
    RUSBImageComposer& GetComposer() { return *m_composer; }

    void GetFrameModes(std::vector<RUSBFrameMode>& modes, int& defaultIndex) const;
    const RUSBFrameMode& GetFrameMode() const { return m_mode; }
    // A mode the camera could not be set to is not taken: the old mode stays (and streams on).
    bool SetFrameMode(const RUSBFrameMode& mode);
    bool StartStreaming(double framesPerSecond);
    void StopStreaming();
    bool Recalibrate();
    int GetRange();
    bool SetRange(int index);
    void GetRanges(std::vector<CString>& ranges);
    bool IsVisualEnabled() const;
    void SetVisualEnabled(bool enabled);
    void GetFocusRange(int& low, int& high) const
    {
        low = kFocusMin;
        high = kFocusMax;
    }
    int GetFocus();
    void SetFocus(int position);
    void AutoFocus();
    bool Nuc();
    int GetStatus();
    bool ExecuteCommand(const CString& command);
    bool QueryCommand(const CString& command, std::vector<uint8_t>& buffer);
    // Raises the status event of the composer's sinks: 4 reconfiguring, 5 done, 0 settings changed.
    void FireStatus(int32_t code);

    // The family of a camera from its serial number and version text.
    static const RUSBDeviceModel& ChooseModel(const CString& serial, const CString& version);
    // The calibration block as the camera sends it (big-endian) to host order, in place; the block
    // holds at least 1040 bytes.
    static void ConvertCalibration(uint8_t* block);

private:
    bool ReadCalibration();

    std::unique_ptr<RUSBImageComposer> m_composer;
    RUSBConnection m_connection;
    CString m_modelName;
    CString m_serial;
    const RUSBDeviceModel* m_model = nullptr;
    RUSBFrameMode m_mode;
    std::vector<uint8_t> m_infoBlock;
    std::vector<uint8_t> m_calibrationBlock;
    int m_rangeIndex = -1;
};
} // namespace quarnet
