#pragma once
// The boundary between the realtime framework, the host program and a realtime link plug-in: the
// settings map, the imager event record, the property identifiers, the frame buffer a source
// writes into and the two interfaces a plug-in implements. The order of the virtual operations is
// part of the contract (plug-ins are built separately from the host): never reorder them.

#include "basalt/RefCount.h"
#include "win/String.h"
#include "win/Types.h"

#include <map>

struct VARIANT;

namespace quarnet
{
class CThermo;
class ThermoImageSource;
class ThermoImagerControl;
class ThermoImagerShutter;
class ThermoImagerCalibration;
class ThermoMultiImagerSource;

// Settings of a source: keys a source does not know are ignored, absent keys leave its value.
using ThermoSourceSettings = std::map<CString, CString>;

// An event a source raises besides its frames.
struct ImagerEvent
{
    // 0 the settings changed (the host asks for them again), 4 reconfiguring (frames may pause),
    // 5 reconfiguration over.
    int32_t code = 0;
    CString text;
};

// What ThermoImageSource::GetInfo is asked for.
enum e_ThermoImageSourceProperty : int
{
    e_TISP_MaxFrameRate = 0,         // VT_R8, frames per second
    e_TISP_HasSetupDialog = 1,       // VT_BOOL
    e_TISP_HasControlWindow = 2,     // VT_BOOL
    e_TISP_ConnectedName = 3,        // VT_BSTR
    e_TISP_LastAttemptName = 4,      // VT_BSTR
    e_TISP_ReceivedFrames = 5,       // VT_UI8
    e_TISP_IncompleteFrames = 6,     // VT_UI8
    e_TISP_ControlCommandEnabled = 7 // VT_BOOL
};

// The frame buffer of the host into which a source delivers; called from the source's threads.
class ThermoWriteBuffer
{
public:
    virtual ~ThermoWriteBuffer() = default;
    // The rate the host wants, frames per second.
    virtual double GetFrameRate() const = 0;
    // Whether a frame is taken now; a refused frame is not built and takes no number.
    virtual int AcceptFrame() = 0;
    // The buffer takes its own reference to the frame.
    virtual void PushFrame(CThermo* frame, int flag) = 0;
    virtual void PushImagerEvent(const ImagerEvent& event) = 0;
};

class ThermoImageSourceFactory
{
public:
    virtual ~ThermoImageSourceFactory() = default;
    // The driver identifier the host stores.
    virtual CString GetName() const = 0;
    virtual CString GetDisplayName() const = 0;
    virtual int IsTestSource() const { return 0; }
    // A new unconnected source, owned by the caller (RealtimeFactory::Destroy); null when none.
    virtual ThermoImageSource* CreateSource() = 0;
    virtual int QueryExtra() const { return 0; }
    virtual CString GetSettingsHelp() const { return CString(); }
    virtual void Cleanup() = 0;
};

class ThermoImageSource
{
public:
    virtual ~ThermoImageSource() = default;
    virtual ThermoImageSourceFactory* GetFactory() const = 0;
    // 0, the answer left VT_EMPTY, for a property the source does not answer.
    virtual int GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer) = 0;
    virtual int Connect(const ThermoSourceSettings& settings, int reserved) = 0;
    virtual int ConnectInteractive(HWND parent) = 0;
    virtual int ShowSetupDialog(HWND parent) = 0;
    virtual int IsConnected() const = 0;
    // Whether the settings name the camera this source is connected to.
    virtual int IsConnectedToCamera(const ThermoSourceSettings& settings) const;
    virtual int GetSettings(ThermoSourceSettings& settings) = 0;
    virtual int Start(ThermoWriteBuffer* buffer) = 0;
    virtual void Stop() = 0;
    virtual HWND OpenControlWindow(HWND parent, int mode) = 0;
    virtual void CloseControlWindow() = 0;
    virtual ThermoImagerControl* GetControl() { return nullptr; }
    virtual ThermoImagerShutter* GetShutter() { return nullptr; }
    virtual ThermoImagerCalibration* GetCalibration() { return nullptr; }
    virtual ThermoMultiImagerSource* MultiSource() { return nullptr; }
    virtual void Disconnect() = 0;
};

// The one export of a plug-in: stores the address of its factory and answers 1.
using RTLGetSourceFactoryFunction = int (*)(ThermoImageSourceFactory** factory);
} // namespace quarnet
