/*
 * Connect and ConnectInteractive open the device through Open, which also registers this object as
 * a sink of the composer; Disconnect undoes both. Start stores the host's buffer and starts the
 * streams, after which the composer's callbacks feed that buffer. Visual and infrared frames
 * arrive separately, so the newest picture waits in m_latestVisual, under m_lock, until an
 * infrared frame takes a reference to it.
 */
#include "rtl_avio_usb/RealtimeNecAvioR.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "kalo/core/KaloSolidDib.h"
#include "kalo/core/Thermo.h"
#include "rtl_avio_usb/RUSBDevice.h"
#include "rtl_avio_usb/RUSBDeviceDialog.h"
#include "rtl_avio_usb/SourceFactoryNecAvioR.h"
#include "win/Exception.h"

#include <cstdlib>
#include <new>

namespace quarnet
{
namespace
{
// Text that does not begin with a number gives 0, so such a value for EnableVI turns the visual
// stream off.
int Number(const CString& text)
{
    return std::atoi(text.GetString());
}

// The offered mode a stored text names; id -1 when the camera offers none such.
RUSBFrameMode OfferedMode(const RUSBDevice& device, const CString& text)
{
    const RUSBFrameMode wanted = RUSBFrameMode::Parse(text);
    std::vector<RUSBFrameMode> modes;
    int defaultIndex = 0;
    device.GetFrameModes(modes, defaultIndex);
    for (const RUSBFrameMode& mode : modes)
        if (mode.SameAs(wanted))
            return mode;
    return RUSBFrameMode();
}
} // namespace

CRealtimeNecAvioR::CRealtimeNecAvioR(CSourceFactoryNecAvioR* factory) : m_factory(factory) {}

// The composer holds this object as a sink, so it has to be taken off the list before it goes
// away.
CRealtimeNecAvioR::~CRealtimeNecAvioR()
{
    Disconnect();
}

ThermoImageSourceFactory* CRealtimeNecAvioR::GetFactory() const
{
    return m_factory;
}

// Returns 1 with the answer filled, or 0 with it empty. VariantInit does not free earlier
// contents, so the caller must pass a variant that owns nothing; a returned string is the caller's
// to free.
int CRealtimeNecAvioR::GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer)
{
    if (!answer)
        return 0;
    VariantInit(answer);
    switch (id)
    {
    case e_TISP_MaxFrameRate:
        answer->vt = VT_R8;
        answer->dblVal = 120.0;
        return 1;
    case e_TISP_HasControlWindow:
        answer->vt = VT_BOOL;
        answer->boolVal = VARIANT_TRUE;
        return 1;
    case e_TISP_ConnectedName:
        if (!m_device)
            return 0;
        answer->vt = VT_BSTR;
        answer->bstrVal = com::BstrFromString(m_device->GetCameraName().GetString());
        return 1;
    default:
        return 0;
    }
}

// m_device is assigned only after the constructor has succeeded, so a throw leaves the source
// unconnected.
void CRealtimeNecAvioR::Open()
{
    CRefcountPtr<RUSBDevice> device = new RUSBDevice();
    m_device = device;
    m_device->GetComposer().AddSink(*this);
}

// Keeps a device that is already open and changes only what the settings name. The serial number
// is checked first, so that the mode, range and focus stored for one camera are not applied to
// another; a mismatch closes the device.
int CRealtimeNecAvioR::Connect(const ThermoSourceSettings& settings, int /*reserved*/)
{
    try
    {
        if (!m_device)
            Open();
        if (const auto serial = settings.find("CameraSerial");
            serial != settings.end() && serial->second != m_device->GetSerial())
        {
            Disconnect();
            return 0;
        }
        // A stored mode the camera does not offer is not set: frames would be cut for it.
        if (const auto mode = settings.find("Mode"); mode != settings.end())
            m_device->SetFrameMode(OfferedMode(*m_device, mode->second));
        if (const auto visual = settings.find("EnableVI"); visual != settings.end())
            m_device->SetVisualEnabled(Number(visual->second) != 0);
        if (const auto range = settings.find("Range"); range != settings.end())
            m_device->SetRange(Number(range->second));
        if (const auto focus = settings.find("FocusPos"); focus != settings.end())
            m_device->SetFocus(Number(focus->second));
        return 1;
    }
    catch (const RUSBException&)
    {
        return 0;
    }
}

int CRealtimeNecAvioR::ConnectInteractive(HWND /*parent*/)
{
    if (!m_device)
    {
        CWaitCursor wait;
        try
        {
            Open();
        }
        catch (const RUSBException& e)
        {
            const CString text = CTranslatorCSV::Instance().Translate(CString("QV002653"),
                                                                      CString("Cannot connect to R-series camera.")) +
                                 "\n" + e.GetErrorText();
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
    }
    CString text;
    text.Format(CTranslatorCSV::Instance().Translate(CString("AL000007"), CString("Active connection: %s.")),
                m_device->GetCameraName().GetString());
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    return 1;
}

int CRealtimeNecAvioR::IsConnected() const
{
    return m_device ? 1 : 0;
}

// Writes the same five keys that Connect reads, so the result can be passed back to it later.
int CRealtimeNecAvioR::GetSettings(ThermoSourceSettings& settings)
{
    settings.clear();
    if (!m_device)
        return 0;
    settings["CameraSerial"] = m_device->GetSerial();
    settings["Mode"] = m_device->GetFrameMode().Format();
    settings["EnableVI"] = IntToString(m_device->IsVisualEnabled() ? 1 : 0);
    settings["Range"] = IntToString(m_device->GetRange());
    settings["FocusPos"] = IntToString(m_device->GetFocus());
    return 1;
}

void CRealtimeNecAvioR::DropVisual()
{
    std::lock_guard guard(m_lock);
    m_latestVisual = nullptr;
}

// The buffer is stored before streaming starts because the callbacks read it. The old streams are
// stopped before the picture is dropped, so that none from an earlier run is attached to a new
// frame. Without a buffer the rate passed on is 0.
int CRealtimeNecAvioR::Start(ThermoWriteBuffer* buffer)
{
    if (!m_device)
        return 0;
    CWaitCursor wait;
    m_buffer = buffer;
    m_device->StopStreaming();
    DropVisual();
    return m_device->StartStreaming(buffer ? buffer->GetFrameRate() : 0) ? 1 : 0;
}

void CRealtimeNecAvioR::Stop()
{
    if (!m_device)
        return;
    m_device->StopStreaming();
    DropVisual();
}

// An open window is reused when its placement mode matches; otherwise it is closed and built anew.
HWND CRealtimeNecAvioR::OpenControlWindow(HWND parent, int mode)
{
    if (!m_device)
        return nullptr;
    if (m_controlWindow && m_controlWindow->GetPlacementMode() != mode)
        CloseControlWindow();
    if (!m_controlWindow)
    {
        auto* window = new (std::nothrow) RUSBDeviceDialog(m_device, mode);
        if (!window)
            return nullptr;
        if (!window->CreateModeless(CWnd::FromHandle(parent)))
        {
            delete window;
            return nullptr;
        }
        m_controlWindow = window;
    }
    m_controlWindow->ShowWindow(SW_SHOW);
    m_controlWindow->SetForegroundWindow();
    return m_controlWindow->m_hWnd;
}

void CRealtimeNecAvioR::CloseControlWindow()
{
    if (!m_controlWindow)
        return;
    // DestroyWindow ends only the window; the dialog object is owned here and deleted separately.
    m_controlWindow->DestroyWindow();
    delete m_controlWindow;
    m_controlWindow = nullptr;
}

// The control window goes first because it was built on the device. The sink is removed while the
// device is still held, and the reference is released last.
void CRealtimeNecAvioR::Disconnect()
{
    CloseControlWindow();
    if (m_device)
    {
        m_device->StopStreaming();
        m_device->GetComposer().RemoveSink(*this);
        m_device = nullptr;
    }
    DropVisual();
}

void CRealtimeNecAvioR::OnInfraredFrame(const CRefcountPtr<CThermo>& frame)
{
    // Loaded once, so that the checks and PushFrame use the same buffer even if Start swaps it
    // meanwhile.
    ThermoWriteBuffer* buffer = m_buffer;
    if (!frame || !frame->m_raw || !buffer || !buffer->AcceptFrame())
        return;
    {
        std::lock_guard guard(m_lock);
        RUSBDevice* device = m_device;
        if (m_latestVisual && device && !device->IsVisualEnabled())
            m_latestVisual = nullptr;
        if (m_latestVisual)
        {
            // The frame owns an object of its own over the shared pixels.
            try
            {
                delete frame->m_visual;
                frame->m_visual = m_latestVisual->CreateReference();
                frame->m_presence |= CThermo::pfVisualImage;
            }
            catch (const std::bad_alloc&)
            {
                // The old image is already deleted when CreateReference throws, so its pointer
                // must not stay in the frame.
                frame->m_visual = nullptr;
            }
        }
    }
    CString name;
    // Refused frames have returned above and use up no number. The first title is i000001, and
    // Start does not reset the count.
    name.Format("i%.6d", static_cast<int>(++m_frameCount));
    CopyTextField(name.GetString(), frame->m_fileTitle, CThermo::kFileTitleSize);
    frame->m_presence |= CThermo::pfFileTitle;
    buffer->PushFrame(frame, 1);
}

// Replaces the previous picture, used or not; until the next one comes, several infrared frames
// may share it.
void CRealtimeNecAvioR::OnVisualFrame(const CRefcountPtr<const KaloSolidDib>& image)
{
    std::lock_guard guard(m_lock);
    m_latestVisual = image;
}

void CRealtimeNecAvioR::OnStatus(int32_t code)
{
    if (ThermoWriteBuffer* buffer = m_buffer)
    {
        ImagerEvent event;
        event.code = code;
        buffer->PushImagerEvent(event);
    }
}
} // namespace quarnet
