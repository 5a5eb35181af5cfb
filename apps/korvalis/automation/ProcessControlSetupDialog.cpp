/*
 * Runs the editor in which automation mode is set up and started. The constructor makes the page
 * objects and asks the mode for a start ticket; OnInitDialog creates the page windows and lists
 * them as tabs, and only tabs take part in validating, storing and applying. OK validates and
 * commits each tab, then applies them to the dialog's session and hands that session to the mode;
 * an exception on the way stops the mode and leaves the dialog open. The dialog also observes the
 * main frame and the project manager, so that closing the program or saving the project takes
 * unsaved pages into account.
 */
#include "korvalis/automation/ProcessControlSetupDialog.h"

#include "afx/CtlColor.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "basalt/CustomException.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/WindowPlacement.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/RealtimeFactory.h"
#include "korvalis/acquisition/GPSTracker.h"
#include "korvalis/acquisition/ImageStreamerSetupDialog.h"
#include "korvalis/acquisition/UnattendedRecorderSetupDialog.h"
#include "korvalis/automation/ActionConditionsSetupDialog.h"
#include "korvalis/automation/ActionRoutinesSetupDialog.h"
#include "korvalis/automation/AlarmActuatorSetupDialog.h"
#include "korvalis/automation/AnalogActuatorSetupDialog.h"
#include "korvalis/automation/AutomationStart.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/PTZAutomationSetupDialog.h"
#include "korvalis/automation/ProcessControlGeneralSetupDialog.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/PythonAutomationSetupDialog.h"
#include "korvalis/automation/SetupDialogPageSelector.h"
#include "korvalis/automation/ShutterAutomationSetupDialog.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/probes/ThermoProbeMeasurementCache.h"
#include "korvalis/probes/UnattendedTrendRecorderSetupDialog.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/StaticRegistrations.h"
#include "win/Exception.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace quarnet
{
namespace
{
// OnOK passes this to ClearStateBits so that no state bit of an earlier run is carried into the
// new one.
constexpr unsigned kAllStateBits = ~0u;
// The system colours of the caption: inactive caption text on the inactive caption.
constexpr int kCaptionTextColor = 19;
constexpr int kCaptionBackColor = 3;

// A page's template id and its title as translation key and default text. The table is indexed by
// page kind, so a new entry must take the same position here, in the enum and in kMakers.
struct PageInfo
{
    UINT templateId;
    const char* key;
    const char* title;
};
// By page kind (construction order).
constexpr PageInfo kPageInfo[ProcessControlSetupDialog::kPageCount] = {
    {411, "S0103", "General"},
    {398, "RT017", "Conditions"},
    {401, "QV001870", "Alarms and Signals"},
    {406, "QV001259", "Measurement Outputs"},
    {416, "QV002207", "Actions"},
    {182, "QV001869", "Image Recorder"},
    {421, "QV002278", "Trend Recorder"},
    {442, "QV002641", "RTSP Streaming"},
    {412, "QV002186", "Shutter Control"},
    {431, "QV002389", "P&T Control"},
    {437, "00000", "Python Script"},
};

using Kind = ProcessControlSetupDialog::PageKind;
// Tab order.
constexpr Kind kTabOrder[] = {Kind::pageConditions,    Kind::pageAlarmActuators, Kind::pageAnalogActuators,
                              Kind::pageActions,       Kind::pageImageRecorder,  Kind::pageTrendRecorder,
                              Kind::pageImageStreamer, Kind::pageShutter,        Kind::pagePTZ,
                              Kind::pagePython,        Kind::pageGeneral};
// The order of validating, storing and applying.
constexpr Kind kPageOrder[] = {Kind::pagePython,          Kind::pageConditions,
                               Kind::pageImageRecorder,   Kind::pageTrendRecorder,
                               Kind::pageImageStreamer,   Kind::pageAlarmActuators,
                               Kind::pageAnalogActuators, Kind::pageActions,
                               Kind::pageShutter,         Kind::pagePTZ,
                               Kind::pageGeneral};

constexpr short kPageWidth = 300;
// In dialog units, matching the main template: the list ends at 4 + 210 = 214 and the caption at 4
// + 14 = 18, which leaves 196 for the page. To the right of the list, 404 - 96 = 308 units hold
// the width of 300.
constexpr short kPageHeight = 196;

// Gives the page constructors one common function type, so that MakeStandardPage can keep them in
// a table.
template <class Page> std::unique_ptr<ProcessControlSetupPage> MakeSetupPage(ProcessControlSetupDialog* owner)
{
    return std::make_unique<Page>(owner);
}

// A local static is built on first use, so a factory can be set even during static initialisation
// of another source file. An empty entry means the standard page.
std::array<ProcessControlSetupDialog::PageFactory, ProcessControlSetupDialog::kPageCount>& Factories()
{
    static std::array<ProcessControlSetupDialog::PageFactory, ProcessControlSetupDialog::kPageCount> factories;
    return factories;
}

// The dialog constructed last. Its destructor clears the pointer, but an older dialog that is
// still open does not get the place back.
ProcessControlSetupDialog* g_latest = nullptr;

// Must have run before a page or the dialog creates its window from a template id. The once flag
// lets further dialogs use the same registrations.
void RegisterTemplates()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = ProcessControlSetupDialog;
            // LBS_HASSTRINGS makes the owner-drawn list keep its texts, which DrawItem reads back;
            // LBS_NOTIFY is needed for the selection message that OnTabChanged handles.
            constexpr DWORD list =
                LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | WS_BORDER;
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{
                             D::IDD,
                             "QV001795_Automation Mode",
                             0,
                             0,
                             404,
                             238,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                             "MS Shell Dlg",
                             8,
                             {
                                 {"ListBox", D::kTabList, "", 4, 4, 92, 210, list},
                                 {"Static", D::kCaption, "", 100, 4, kPageWidth, 14, 0},
                                 {"Button", IDOK, "V0002_Start", 290, 220, 54, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
                                 {"Button", IDCANCEL, "D0003_Close", 346, 220, 54, 14, WS_TABSTOP},
                             }});
            // Every page's own template; a page adds its controls when it is made.
            for (const PageInfo& info : kPageInfo)
                afx::RegisterDialog(
                    nullptr, afx::DialogTemplate{
                                 info.templateId, "", 0, 0, kPageWidth, kPageHeight, WS_CHILD, "MS Shell Dlg", 8, {}});
        });
}

// DrawText takes a single ampersand as an underline mark. "P&T Control" is stored as "P&&T
// Control" and so drawn with one ampersand.
CString DoubleAmpersands(const CString& text)
{
    CString doubled = text;
    doubled.Replace("&", "&&");
    return doubled;
}

CString ExceptionText(CException* e)
{
    char text[2048] = {};
    e->GetErrorMessage(text, sizeof text);
    return text;
}
} // namespace

// ---- pages

void ProcessControlSetupDialog::SetPageFactory(PageKind kind, PageFactory factory)
{
    // A kind out of range is ignored. The factory counts for dialogs constructed afterwards; an
    // empty one brings the standard page back.
    if (kind >= 0 && kind < kPageCount)
        Factories()[kind] = std::move(factory);
}

// The table is indexed without a check: the kind must be a real page, not kPageCount.
UINT ProcessControlSetupDialog::GetPageTemplate(PageKind kind)
{
    return kPageInfo[kind].templateId;
}

CString ProcessControlSetupDialog::GetDefaultTitle(PageKind kind)
{
    return TranslateText(kPageInfo[kind].key, kPageInfo[kind].title);
}

// ---- tab list

void ProcessControlSetupDialog::TabListBox::DrawItem(LPDRAWITEMSTRUCT item)
{
    // Windows sends item -1 when an empty list box gets or loses the focus; there is no text to
    // draw then.
    if (!item || item->itemID == static_cast<UINT>(-1))
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    CRect rect(item->rcItem);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    dc->FillSolidRect(&rect, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    CString text;
    GetText(static_cast<int>(item->itemID), text);
    // Without a font the device context's own one is used, and there is nothing to select back
    // afterwards.
    CFont* font = CSystemFontManager::Instance().GetGUIFontTT(1.0, selected ? 1 : 0);
    CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColor = dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const CScreenDPIInfo& dpi = CScreenDPIInfo::Instance();
    CRect textRect(rect.left + dpi.ToScreenDPI(6), rect.top + dpi.ToScreenDPI(2), rect.right - dpi.ToScreenDPI(2),
                   rect.bottom - dpi.ToScreenDPI(2));
    dc->DrawText(text, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    // The device context belongs to the caller, so colour, background mode and font are put back
    // as they were.
    dc->SetTextColor(oldColor);
    dc->SetBkMode(oldMode);
    if (oldFont)
        dc->SelectObject(oldFont);
    if (item->itemState & ODS_FOCUS)
    {
        // The null brush keeps Rectangle from filling over the text just drawn. The old pen is
        // selected back before the local pen is destroyed, since a GDI object must not be deleted
        // while selected.
        CPen pen(PS_DOT, 1, GetSysColor(COLOR_WINDOWTEXT));
        CPen* oldPen = dc->SelectObject(&pen);
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        dc->Rectangle(&rect);
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
    }
}

void ProcessControlSetupDialog::TabListBox::MeasureItem(LPMEASUREITEMSTRUCT item)
{
    if (!item)
        return;
    // Twice the list box's ordinary line.
    CClientDC dc(this);
    TEXTMETRIC metrics{};
    // A text height of 13 pixels gives rows of 26; if the metrics cannot be read, 16 stands in and
    // gives 32.
    const int line = dc.GetTextMetrics(&metrics) && metrics.tmHeight > 0 ? metrics.tmHeight : 16;
    item->itemHeight = static_cast<UINT>(2 * line);
}

// ---- dialog

BEGIN_MESSAGE_MAP(ProcessControlSetupDialog, CClientResizeDlg)
ON_LBN_SELCHANGE(ProcessControlSetupDialog::kTabList, OnTabChanged)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

std::unique_ptr<ProcessControlSetupPage> ProcessControlSetupDialog::MakeStandardPage(PageKind kind)
{
    using Maker = std::unique_ptr<ProcessControlSetupPage> (*)(ProcessControlSetupDialog*);
    // By page kind.
    static constexpr Maker kMakers[kPageCount] = {
        &MakeSetupPage<ProcessControlGeneralSetupDialog>,   &MakeSetupPage<ActionConditionsSetupDialog>,
        &MakeSetupPage<AlarmActuatorSetupDialog>,           &MakeSetupPage<AnalogActuatorSetupDialog>,
        &MakeSetupPage<ActionRoutinesSetupDialog>,          &MakeSetupPage<UnattendedRecorderSetupDialog>,
        &MakeSetupPage<UnattendedTrendRecorderSetupDialog>, &MakeSetupPage<ImageStreamerSetupDialog>,
        &MakeSetupPage<ShutterAutomationSetupDialog>,       &MakeSetupPage<PTZAutomationSetupDialog>,
        &MakeSetupPage<PythonAutomationSetupDialog>,
    };
    // The kind selects by position, so the table has to follow the enum exactly; a swapped pair
    // would compile and open the wrong page.
    return kMakers[kind](this);
}

ProcessControlSetupDialog::ProcessControlSetupDialog(CWnd* parent)
    : CClientResizeDlg(IDD, parent), m_session(new ProcessControlSession)
{
    RegisterTemplates();
    for (int kind = 0; kind < kPageCount; ++kind)
    {
        // Only the page objects are made here; their windows come in AddTab, once the dialog has a
        // window to be their parent.
        const PageFactory& factory = Factories()[kind];
        m_pages[kind] = factory ? factory(this) : MakeStandardPage(static_cast<PageKind>(kind));
    }
    // The ticket stays 0 when the start is refused. That cannot be reported from a constructor, so
    // OnInitDialog tests it and closes the dialog.
    ProcessControlMode::Instance().BeginStart(m_ticket);
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->AddSink(*this);
    ProjectManager::AddObserver(*this);
    m_observing = true;
    g_latest = this;
}

ProcessControlSetupDialog::~ProcessControlSetupDialog()
{
    if (g_latest == this)
        g_latest = nullptr;
    // A refused dialog has no ticket to return, and without an instance there is no mode to return
    // it to.
    if (m_ticket && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().EndStart(m_ticket);
    m_ticket = 0;
    if (m_observing)
    {
        if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
            frame->RemoveSink(*this);
        ProjectManager::RemoveObserver(*this);
    }
    GiveDevicesBack();
    // The pages go before the session they may refer to.
    for (auto& page : m_pages)
        page.reset();
}

ProcessControlSetupDialog* ProcessControlSetupDialog::GetLatest()
{
    return g_latest;
}

BOOL ProcessControlSetupDialog::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    if (!m_ticket)
    {
        // Another setup editor is open.
        EndDialog(IDCANCEL);
        return TRUE;
    }
    CWaitCursor wait;
    CTranslatorCSV::Instance().TranslateWindow(this);
    ProjectManager::Instance().AppendProjectToWindowTitle(this, false);
    // Both lookups may give null, in which case the caption keeps the dialog's font.
    if (CWnd* caption = GetDlgItem(kCaption))
        if (CFont* font = CSystemFontManager::Instance().GetGUIFontTT(1.2, 0))
            caption->SetFont(font);
    if (!ConfirmStopAutomation())
    {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    static const CClientResize::ResizeData resize[] = {
        {kTabList, CClientResize::stretchY},
        {kCaption, CClientResize::stretchX},
        {IDOK, CClientResize::moveX | CClientResize::moveY},
        {IDCANCEL, CClientResize::moveX | CClientResize::moveY},
    };
    SetResizeData(resize);
    // Has to come before the tabs are added: AddTab writes a list row only when the list has its
    // window, and row numbers must equal indexes into m_tabs.
    m_tabList.SubclassDlgItem(kTabList, this);
    // Without a PTZ device the page object still exists but is no tab, so it is neither validated,
    // committed nor applied.
    const bool withPTZ = IsPTZAvailable();
    for (Kind kind : kTabOrder)
        if (kind != Kind::pagePTZ || withPTZ)
            AddTab(kind);

    int showCmd = SW_SHOWNORMAL;
    // The page windows exist now and can be measured. Growing first lets CenterWindow work with
    // the final size when no placement is stored.
    FitLargestPage();
    if (!RestoreWindowPlacement(this, names::Placement, names::ProcessControlSetupPlacement, showCmd))
        CenterWindow();
    // A stored placement from before a taller page came is made large enough again.
    FitLargestPage();
    // The stored number is a tab position, not a page kind. With all pages created, 9 is Python
    // Script when P&T Control is shown and General when it is not; 10 then lies past the end and
    // becomes 0.
    int page = static_cast<int>(AfxGetApp()->GetProfileInt(names::ProcessControlSetupPlacement, names::Page, 0));
    // A stored page that is no tab (any more) opens the first one.
    if (page < 0 || page >= static_cast<int>(m_tabs.size()))
        page = 0;
    SelectTab(page);
    return TRUE;
}

// Lets the holder of a selector bring its page to the front; without an owner nothing happens.
void SetupDialogPageSelector::SelectPage(CWnd*)
{
    if (m_owner)
        m_owner->SelectPage(m_page);
}

// Only ever enlarges the window. It relies on the resize data set before: the list stretches in
// height but not in width, so added width goes entirely to the page area.
void ProcessControlSetupDialog::FitLargestPage()
{
    CWnd* list = GetDlgItem(kTabList);
    CWnd* caption = GetDlgItem(kCaption);
    if (!list || !caption)
        return;
    // Every page shows whole: the page area grows to the largest page's own size.
    int wanted = 0;
    int wantedHeight = 0;
    for (ProcessControlSetupPage* page : m_tabs)
    {
        CRect rect;
        page->GetWindowRect(&rect);
        wanted = std::max(wanted, static_cast<int>(rect.Width()));
        wantedHeight = std::max(wantedHeight, static_cast<int>(rect.Height()));
    }
    CRect client, listRect, captionRect;
    GetClientRect(&client);
    list->GetWindowRect(&listRect);
    ScreenToClient(&listRect);
    caption->GetWindowRect(&captionRect);
    ScreenToClient(&captionRect);
    // If the widest page needs 450 pixels and 410 lie between the list and the client edge, the
    // window grows by 40; spare room gives 0, not a negative value.
    const int growX = std::max(0, wanted - static_cast<int>(client.right - listRect.right));
    const int growY = std::max(0, wantedHeight - static_cast<int>(listRect.bottom - captionRect.bottom));
    if (growX == 0 && growY == 0)
        return;
    CRect window;
    GetWindowRect(&window);
    // Outer size and client area differ by a constant frame, so adding the missing amount to the
    // window adds the same to the client area.
    SetWindowPos(nullptr, 0, 0, window.Width() + growX, window.Height() + growY,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ProcessControlSetupDialog::AddTab(PageKind kind)
{
    ProcessControlSetupPage* page = m_pages[kind].get();
    // A page whose window cannot be created is left out of both m_tabs and the list, which keeps
    // their positions equal.
    if (!page || !page->CreatePage(this))
        return;
    m_tabs.push_back(page);
    if (m_tabList.m_hWnd)
        m_tabList.AddString(DoubleAmpersands(page->GetTitle()));
}

bool ProcessControlSetupDialog::IsTab(const ProcessControlSetupPage* page) const
{
    for (const ProcessControlSetupPage* tab : m_tabs)
        if (tab == page)
            return true;
    return false;
}

int ProcessControlSetupDialog::GetCurrentIndex() const
{
    for (size_t i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i] == m_current)
            return static_cast<int>(i);
    // No tab has been selected yet, or none was added.
    return -1;
}

CString ProcessControlSetupDialog::GetCaptionText() const
{
    CString text;
    // The handle is tested first so that the call also works before the window exists and gives an
    // empty text. The text includes the blank SelectTab puts before the title.
    if (CWnd* caption = m_hWnd ? GetDlgItem(kCaption) : nullptr)
        caption->GetWindowText(text);
    return text;
}

// Gives the tabs in the order OnOK works through them, Python Script first and General last, which
// differs from the order shown in the list.
std::vector<ProcessControlSetupPage*> ProcessControlSetupDialog::PagesInPageOrder() const
{
    std::vector<ProcessControlSetupPage*> pages;
    for (Kind kind : kPageOrder)
        if (IsTab(m_pages[kind].get()))
            pages.push_back(m_pages[kind].get());
    return pages;
}

void ProcessControlSetupDialog::SelectTab(int index)
{
    // Also catches the -1 that GetCurSel returns when no row is selected.
    if (index < 0 || index >= static_cast<int>(m_tabs.size()))
        return;
    // Setting the selection by code sends no selection message, so this does not call OnTabChanged
    // again.
    if (m_tabList.m_hWnd)
        m_tabList.SetCurSel(index);
    if (m_current && m_current->m_hWnd)
        m_current->ShowWindow(SW_HIDE);
    m_current = m_tabs[index];
    m_current->RefreshDevice();
    // The caption shows the title as it is ("P&T Control").
    SetDlgItemText(kCaption, " " + m_current->GetTitle());
    // OnSize moves only the current page, so one that was hidden during a resize is placed here,
    // before it is shown.
    LayoutPage();
    if (m_current->m_hWnd)
        m_current->ShowWindow(SW_SHOW);
}

void ProcessControlSetupDialog::SelectPage(ProcessControlSetupPage* page)
{
    // A page that is no tab leaves the selection as it is.
    for (size_t i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i] == page)
            SelectTab(static_cast<int>(i));
}

void ProcessControlSetupDialog::OnTabChanged()
{
    SelectTab(m_tabList.GetCurSel());
}

void ProcessControlSetupDialog::LayoutPage()
{
    // Size messages can arrive before the first tab is selected, when there is nothing to place.
    if (!m_current || !m_current->m_hWnd)
        return;
    CWnd* list = GetDlgItem(kTabList);
    CWnd* caption = GetDlgItem(kCaption);
    if (!list || !caption)
        return;
    CRect client, listRect, captionRect;
    GetClientRect(&client);
    list->GetWindowRect(&listRect);
    ScreenToClient(&listRect);
    caption->GetWindowRect(&captionRect);
    ScreenToClient(&captionRect);
    // The page takes the area right of the list, from the caption's bottom to the list's bottom.
    // In a very small window the difference could be negative, so it is held at 0.
    const int width = std::max(0, static_cast<int>(client.right - listRect.right));
    const int height = std::max(0, static_cast<int>(listRect.bottom - captionRect.bottom));
    m_current->MoveWindow(listRect.right, captionRect.bottom, width, height, TRUE);
}

void ProcessControlSetupDialog::OnSize(UINT type, int cx, int cy)
{
    // The base class moves the list and caption first; LayoutPage reads their new positions.
    CClientResizeDlg::OnSize(type, cx, cy);
    LayoutPage();
}

void ProcessControlSetupDialog::OnPaint()
{
    // Constructed even when there is no caption: it validates the update region, without which
    // Windows would keep sending paint messages.
    CPaintDC dc(this);
    if (CWnd* caption = GetDlgItem(kCaption))
    {
        CRect rect;
        caption->GetWindowRect(&rect);
        ScreenToClient(&rect);
        dc.FillSolidRect(&rect, GetSysColor(kCaptionBackColor));
    }
}

HBRUSH ProcessControlSetupDialog::OnCtlColor(CDC* dc, CWnd* control, UINT)
{
    if (control && control->GetDlgCtrlID() == static_cast<int>(kCaption))
        dc->SetTextColor(GetSysColor(kCaptionTextColor));
    return nullptr;
}

// ---- devices and notifications

bool ProcessControlSetupDialog::GetSetupDAQDevice(CRefcountPtr<DAQDevicePool>& device)
{
    // Asked once: a device that failed is not tried again while the dialog is open.
    if (!m_daqAsked)
    {
        m_daqAsked = true;
        m_setupDAQ = std::make_unique<SetupDAQDevice>(ProcessControlMode::Instance());
        m_setupDAQ->Get(device);
    }
    // On the first call Get runs twice: above to make the attempt, here to fill the caller's
    // pointer. The pointer stays null unless a device is held.
    device = nullptr;
    return m_setupDAQ && m_setupDAQ->IsHeld() && m_setupDAQ->Get(device);
}

bool ProcessControlSetupDialog::GetSetupPTZDevice(CRefcountPtr<ThreadSafePTZDevice>& device, bool report)
{
    device = nullptr;
    // Only a call with report set makes the one connection attempt. A silent call before it
    // returns false and leaves the attempt unused; later calls, reporting or not, pass false to
    // GetOrConnect.
    if (!m_ptzAsked && report)
    {
        m_ptzAsked = true;
        m_setupPTZ = std::make_unique<SetupPTZDevice>(ProcessControlMode::Instance());
        return m_setupPTZ->GetOrConnect(true, device);
    }
    return m_setupPTZ && m_setupPTZ->GetOrConnect(false, device);
}

// May be called more than once, as after a successful OK and again from the destructor; resetting
// an empty pointer does nothing.
void ProcessControlSetupDialog::GiveDevicesBack()
{
    m_setupDAQ.reset();
    m_setupPTZ.reset();
}

void ProcessControlSetupDialog::BroadcastToPages(ProcessControlSetupPage* sender, int code, void* data)
{
    // A null sender reaches all tabs. The calls are synchronous, so data may point to a local
    // variable of the caller, as in CheckOutputs.
    for (ProcessControlSetupPage* page : m_tabs)
        if (page != sender)
            page->OnPageNotification(code, data);
}

void ProcessControlSetupDialog::CheckOutputs()
{
    CString duplicates;
    for (int kind : {ProcessControlSetupPage::notifyDigitalOutputs, ProcessControlSetupPage::notifyAnalogOutputs})
    {
        // A fresh map for each kind: a name used once as a digital and once as an analog output is
        // no duplicate, while one counted twice within a kind is. Outputs without a name are not
        // compared.
        OutputUseMap uses;
        BroadcastToPages(nullptr, kind, &uses);
        for (const auto& [name, count] : uses)
            if (count > 1 && !name.IsEmpty())
            {
                if (!duplicates.IsEmpty())
                    duplicates += ", ";
                duplicates += name;
            }
    }
    if (duplicates.IsEmpty())
        return;
    CString text;
    text.Format(TranslateText("QV002204", "Multiple use of the same output is not allowed: %s.").GetString(),
                duplicates.GetString());
    // Thrown by pointer in the MFC manner; the handler in OnOK reads the text and deletes the
    // object.
    throw new CCustomException(text);
}

bool ProcessControlSetupDialog::AnyTabModified() const
{
    for (ProcessControlSetupPage* page : m_tabs)
        if (page->IsModified())
            return true;
    return false;
}

// ---- OK and Cancel

void ProcessControlSetupDialog::OnOK()
{
    CWaitCursor wait;
    SystemLog& log = SystemLog::Instance();
    log.ClearOutput();
    log.ClearStateBits(kAllStateBits);
    ProcessControlMode& mode = ProcessControlMode::Instance();
    mode.GetMeasurementCache().ClearAll();
    // The session outlives a failed attempt, so measurements from an earlier press of OK are
    // removed before the pages run again.
    m_session->GetMeasurements().Clear();

    const std::vector<ProcessControlSetupPage*> pages = PagesInPageOrder();
    // Nothing has been started in this pass, so a refusal just shows the page and returns. Pages
    // committed before the refusing one stay committed.
    for (ProcessControlSetupPage* page : pages)
    {
        if (!page->Validate(*m_session))
        {
            SelectPage(page);
            return;
        }
        if (page->IsModified() && !page->Commit())
        {
            SelectPage(page);
            return;
        }
    }

    // Names the current step for the error message; applying is set only during the page loop, so
    // that a failure there can bring its page to the front.
    CString context;
    ProcessControlSetupPage* applying = nullptr;
    try
    {
        context.Empty();
        EnsureLiveAcquisition();

        context = TranslateText("QV002331", "Project Loading Automation");
        AutomationStartSteps& steps = GetAutomationStartSteps();
        // The hook may be unset. A pending load closes the dialog with IDOK but skips the page
        // Apply calls and OnStarted.
        if (steps.startProjectLoading && steps.startProjectLoading(false) == ProjectLoadingStart::LoadPending)
        {
            EndDialog(IDOK);
            return;
        }

        context = TranslateText("QV002205", "DAQ Outputs");
        // Comes before the first Apply, so conflicting outputs are reported before any page has
        // been applied.
        CheckOutputs();

        context = TranslateText("QV001980", "Image Composition");
        // A false result becomes an exception so that it takes the same way out as the other
        // steps: stop, message, dialog stays open.
        if (steps.imageRecomposer.start && !steps.imageRecomposer.start(*m_session, false))
            throw new CCustomException(TranslateText("QV001980", "Image Composition"));

        for (ProcessControlSetupPage* page : pages)
        {
            applying = page;
            context = page->GetTitle();
            page->Apply(*m_session);
        }
        applying = nullptr;
    }
    catch (CException* e)
    {
        // The text is copied first because the exception object is gone after Delete.
        const CString text = ExceptionText(e);
        e->Delete();
        // Stopped before the message box, which waits for the user; a half-applied start does not
        // stay active meanwhile.
        mode.Stop();
        if (applying)
            SelectPage(applying);
        AfxMessageBox(context + ":\n" + text, MB_OK | MB_ICONERROR);
        return;
    }
    // EndDialog only marks the modal loop for ending, so the members are still usable below. The
    // setup's devices are given back before the mode goes on with the session.
    EndDialog(IDOK);
    GiveDevicesBack();
    mode.OnStarted(m_session);
}

void ProcessControlSetupDialog::OnCancel()
{
    if (AnyTabModified())
    {
        const int answer =
            AfxMessageBox(TranslateText("QV002166", "Do you want to keep changes?"), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        // Yes commits the modified tabs without validating them against the session. The first
        // that fails keeps the dialog open; those before it stay committed. No closes without
        // committing.
        if (answer == IDYES)
            for (ProcessControlSetupPage* page : m_tabs)
                if (page->IsModified() && !page->Commit())
                    return;
    }
    EndDialog(IDCANCEL);
}

void ProcessControlSetupDialog::OnDestroy()
{
    // A dialog that closed itself during initialisation has no tabs; its untouched size and page
    // must not replace the stored ones.
    if (!m_tabs.empty())
    {
        // Done before the base class call, while the window still has its position.
        RememberWindowPlacement(this, names::Placement, names::ProcessControlSetupPlacement);
        AfxGetApp()->WriteProfileInt(names::ProcessControlSetupPlacement, names::Page, std::max(0, GetCurrentIndex()));
    }
    CClientResizeDlg::OnDestroy();
}

// ---- observers

void ProcessControlSetupDialog::OnMainFrameClosing(CMainFrame*, int* allow)
{
    // If another observer has already refused the closing, no second message is shown.
    if (!allow || !*allow)
        return;
    if (m_hWnd)
        SetActiveWindow();
    AfxMessageBox(TranslateText("QV001796", "Please stop automation mode before closing program."),
                  MB_OK | MB_ICONINFORMATION);
    *allow = 0;
}

void ProcessControlSetupDialog::QueryModified(ProjectManager&, int& modified)
{
    // The flag is only raised, never lowered, so that a change reported by another observer is
    // kept.
    if (!modified && AnyTabModified())
        modified = 1;
}

void ProcessControlSetupDialog::StoreBeforeSave(ProjectManager&, int& cancel)
{
    // The save is cancelled at the first tab that cannot be committed, and that tab is shown. When
    // all succeed, cancel is left as the caller passed it.
    for (ProcessControlSetupPage* page : m_tabs)
        if (page->IsModified() && !page->Commit())
        {
            SelectPage(page);
            cancel = 1;
            return;
        }
}
} // namespace quarnet
