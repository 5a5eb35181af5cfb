/*
 * Shows the GPS position of the document's current image, jumps to the frame nearest a typed
 * position and opens a map. Presented frames don't repaint the page at once: OnAppMessage
 * remembers the document and starts a timer, whose tick calls Refresh, so a burst of frames costs
 * one update. Refresh keeps the document it was given in m_shown, and both buttons work on that
 * document. The timer belongs to no window, so a static map leads from its id back to the page.
 */
#include "korvalis/acquisition/DialogGPS.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/DistanceUnitConverter.h"
#include "basalt/GPSFrame.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/MapDialog.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "korvalis/acquisition/DialogGPSCoordinates.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"

#include <map>
#include <mutex>

namespace quarnet
{
namespace
{
constexpr UINT kRefreshDelayMs = 100;

// The callback of a windowless timer gets only the timer's id, so this map finds the page that
// started it. An entry lives from SetTimer until KillRefreshTimer. There is no lock, so timers
// must be started and killed on the thread that dispatches their ticks.
std::map<UINT_PTR, CDialogGPS*>& TimerPages()
{
    static std::map<UINT_PTR, CDialogGPS*> pages;
    return pages;
}

void RefreshTimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
    // A tick still queued when its timer was killed finds no entry and is dropped instead of
    // reaching a page that may be gone.
    const auto found = TimerPages().find(id);
    if (found != TimerPages().end())
        found->second->OnRefreshTimer();
}

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = CDialogGPS;
                       afx::RegisterDialog(
                           nullptr, afx::DialogTemplate{
                                        D::IDD,
                                        "",
                                        0,
                                        0,
                                        180,
                                        64,
                                        WS_CHILD,
                                        "MS Shell Dlg",
                                        8,
                                        {
                                            {"Static", D::kLatitude, "", 4, 4, 172, 10, 0},
                                            {"Static", D::kLongitude, "", 4, 16, 172, 10, 0},
                                            {"Static", D::kHeight, "", 4, 28, 172, 8, 0},
                                            {"Button", D::kFindFrame, "QV001274_Find Frame", 4, 44, 60, 14, WS_TABSTOP},
                                            {"Button", D::kMap, "**(QV001615_Map) ...", 68, 44, 60, 14, WS_TABSTOP},
                                        }});
                   });
}

// The GPS record of frame n (header only), or false when it has none.
bool FrameGPS(ImageSequence* set, int n, CGPSFrame& gps)
{
    CPreloadImage* image = set->GetFrame(n);
    if (!image)
        return false;
    // The header goes into a thermo that lives only during this call; the caller gets a copy of
    // the record.
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    if (!image->LoadThermo(thermo, 0) || !thermo->m_gps)
        return false;
    gps = *thermo->m_gps;
    return true;
}
} // namespace

CDialogGPS::CDialogGPS() : CDialog(IDD, nullptr), AppMessageSubscriber(1)
{
    // Create looks the template up by IDD, so it must be registered by the time the constructor
    // ends.
    RegisterTemplate();
}

CDialogGPS::~CDialogGPS()
{
    // Otherwise the map would keep a pointer to the destroyed page, and the next tick would call
    // it.
    KillRefreshTimer();
}

BOOL CDialogGPS::Create(CWnd* parent)
{
    return CreateChildFromTemplate(IDD, parent);
}

BOOL CDialogGPS::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    for (int id : {static_cast<int>(kLatitude), static_cast<int>(kLongitude)})
        if (CWnd* label = GetDlgItem(id))
            label->SetFont(CSystemFontManager::Instance().GetGUIFontTT(1.0, 1));
    // No document is known yet, so the page starts with the no-data text and both buttons
    // disabled.
    Refresh(nullptr);
    return TRUE;
}

void CDialogGPS::KillRefreshTimer()
{
    if (!m_timer)
        return;
    ::KillTimer(nullptr, m_timer);
    // m_timer is the key of the entry, so it is cleared only after the erase. The zero then makes
    // a second call do nothing.
    TimerPages().erase(m_timer);
    m_timer = 0;
}

void CDialogGPS::OnAppMessage(const AppMessage& message)
{
    if (message.code == AppMsg::FramePresented)
    {
        auto* document = dynamic_cast<ThermoDoc*>(message.source);
        if (!document)
            return;
        m_pending = document;
        // A running timer is not restarted: frames at 0, 30 and 60 ms give one refresh about 100
        // ms after the first, for the document of the last. Restarting it on each frame would hold
        // the refresh back for as long as frames arrive faster than the delay.
        if (!m_timer)
        {
            m_timer = ::SetTimer(nullptr, 0, kRefreshDelayMs, &RefreshTimerProc);
            // SetTimer returns 0 on failure; nothing is entered then, and the next presented frame
            // tries again.
            if (m_timer)
                TimerPages()[m_timer] = this;
        }
    }
    else if (message.code == AppMsg::ImageSetRestarted)
    {
        // A tick left running would bring back the remembered document after the page was cleared.
        KillRefreshTimer();
        m_pending = nullptr;
        Refresh(nullptr);
    }
}

void CDialogGPS::OnRefreshTimer()
{
    // SetTimer repeats until it is killed, so this makes it fire once. With m_timer at 0 again,
    // the next presented frame can start a new wait.
    KillRefreshTimer();
    ThermoDoc* document = m_pending;
    m_pending = nullptr;
    Refresh(document);
}

void CDialogGPS::Refresh(ThermoDoc* document)
{
    ++m_refreshes;
    m_shown = document;
    // The count and the document are recorded even before the window exists; only the controls
    // need it.
    if (!m_hWnd)
        return;
    // No document, no image and an image without a GPS record all end in the same no-data text.
    const CThermo* thermo = document ? document->GetThermo() : nullptr;
    const CGPSFrame* gps = thermo ? thermo->m_gps : nullptr;
    if (gps)
    {
        SetDlgItemText(kLatitude, gps->GetLatString().GetString());
        SetDlgItemText(kLongitude, gps->GetLongString().GetString());
        SetDlgItemText(kHeight, (TranslateText("QV001267", "Height:") + " " + gps->GetHeightString()).GetString());
    }
    else
    {
        SetDlgItemText(kLatitude, TranslateText("QV001268", "No GPS data.").GetString());
        SetDlgItemText(kLongitude, "");
        SetDlgItemText(kHeight, "");
    }
    if (CWnd* find = GetDlgItem(kFindFrame))
        find->EnableWindow(document && document->GetImageSequence()->GetFrameCount() > 1);
    if (CWnd* map = GetDlgItem(kMap))
        map->EnableWindow(gps != nullptr);
}

void CDialogGPS::OnFindFrame()
{
    // The modal dialog below runs its own message loop, in which a tick can change m_shown. The
    // local copy keeps the search on the document shown at the click.
    ThermoDoc* document = m_shown;
    if (!document)
        return;
    CDialogGPSCoordinates dialog(this);
    if (m_hasSearched)
        dialog.SetCoordinates(m_searched);
    if (dialog.DoModal() != IDOK)
        return;
    m_searched = dialog.GetCoordinates();
    m_hasSearched = 1;

    ImageSequence* set = document->GetImageSequence();
    int nearest = document->GetCurrentFrameIndex();
    // Negative means that no frame with a usable position has been found yet.
    double distance = -1;
    bool incomplete = false;
    for (int n = 0; n < set->GetFrameCount(); ++n)
    {
        CGPSFrame gps;
        if (!FrameGPS(set, n, gps))
        {
            incomplete = true;
            continue;
        }
        const double d = CGPSCoordinates(gps.m_latitude, gps.m_longitude).DistanceTo(m_searched);
        // A negative result is no distance; such a frame is passed over like one without a record.
        // Frames giving no record, 500, 200 and 200 select index 2 and set incomplete.
        if (d < 0)
        {
            incomplete = true;
            continue;
        }
        // On equal distances the earlier frame stays.
        if (distance < 0 || d < distance)
        {
            distance = d;
            nearest = n;
        }
    }
    if (distance < 0)
    {
        AfxMessageBox(TranslateText("QV001271", "There are no frames with GPS data in the sequence."), MB_ICONWARNING);
        return;
    }
    // The current frame is not selected again when it is already the nearest.
    if (nearest != document->GetCurrentFrameIndex())
        document->SelectFrame(nearest);
    CString text;
    text.Format(TranslateText("QV001270", "Distance to the nearest frame is %s.").GetString(),
                DistanceUnitConverter::FormatDistanceWithUnit(distance).GetString());
    if (incomplete)
        text = TranslateText("QV001269", "There are frames with no GPS data in the sequence.") + "\n\n" + text;
    AfxMessageBox(text, incomplete ? MB_ICONEXCLAMATION : MB_ICONINFORMATION);
}

void CDialogGPS::OnMap()
{
    const CThermo* thermo = m_shown ? m_shown->GetThermo() : nullptr;
    if (!thermo || !thermo->m_gps)
        return;
    CMapDialog dialog(thermo->m_gps->m_latitude, thermo->m_gps->m_longitude, nullptr);
    dialog.DoModal();
}

BOOL CDialogGPS::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // TRUE marks the click as handled; other commands go on to the base class.
    if (HIWORD(wParam) == BN_CLICKED)
    {
        if (LOWORD(wParam) == kFindFrame)
        {
            OnFindFrame();
            return TRUE;
        }
        if (LOWORD(wParam) == kMap)
        {
            OnMap();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}
} // namespace quarnet
