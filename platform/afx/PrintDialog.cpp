/*
 * Moves printer choices between dialogs, the DEVMODE and DEVNAMES blocks and PrinterSettings
 * values, and makes printer contexts from them. GetDefaults, CreatePrinterDC and DoModal begin
 * with EnsureBlocks, which fills in missing blocks. DoModal unpacks the blocks, asks the modal
 * hook or else shows a dialog, and writes an accepted answer back into the blocks and m_pd. The
 * job's file travels separately in m_strOutput and takes precedence over the output name in the
 * blocks. Blocks may belong to the application, so the m_own handles record which ones were made
 * here.
 */
#include "afx/PrintDialog.h"

#include "afx/CommonDialogs.h"
#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "afx/ModalHook.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using quarnet::gdi::PrinterSettings;

namespace quarnet::afx
{
HGLOBAL MakeDevModeBlock(const PrinterSettings& settings)
{
    // GHND asks for movable memory filled with zeros, so if the lock fails the returned block is
    // all zeros.
    HGLOBAL h = ::GlobalAlloc(GHND, sizeof(DEVMODE));
    if (!h)
        return nullptr;
    if (auto* dm = static_cast<DEVMODE*>(::GlobalLock(h)))
    {
        quarnet::gdi::FillDevMode(settings, *dm);
        ::GlobalUnlock(h);
    }
    return h;
}

// Lays out the header followed by three null-terminated texts, with offsets counted from the start
// of the block. With an 8-byte header, an empty driver, a device of 5 characters and an empty
// output, the size is 8 + 5 + 3 = 16 and the offsets are 8, 9 and 15.
HGLOBAL MakeDevNamesBlock(const CString& driver, const CString& device, const CString& output)
{
    const size_t size =
        sizeof(DEVNAMES) + static_cast<size_t>(driver.GetLength()) + device.GetLength() + output.GetLength() + 3;
    if (size > 0xFFFF)
        return nullptr; // offsets are 16 bits
    HGLOBAL h = ::GlobalAlloc(GHND, size);
    if (!h)
        return nullptr;
    if (auto* p = static_cast<char*>(::GlobalLock(h)))
    {
        auto* names = reinterpret_cast<DEVNAMES*>(p);
        size_t at = sizeof(DEVNAMES);
        // Appends one text with its terminator and returns where it began. Each call moves the
        // write position, so the order of the calls is the order in memory.
        auto put = [&](const CString& s)
        {
            const WORD offset = static_cast<WORD>(at);
            std::memcpy(p + at, s.GetString(), static_cast<size_t>(s.GetLength()));
            at += static_cast<size_t>(s.GetLength());
            p[at++] = 0;
            return offset;
        };
        names->wDriverOffset = put(driver);
        names->wDeviceOffset = put(device);
        names->wOutputOffset = put(output);
        names->wDefault = DN_DEFAULTPRN;
        ::GlobalUnlock(h);
    }
    return h;
}

namespace
{
// A text of a DEVNAMES block, read only within the block.
CString NameAt(HGLOBAL hDevNames, int which)
{
    // The selector is 0 for the driver and 1 for the device; other values mean the output. A block
    // smaller than the header gives an empty text.
    const SIZE_T size = ::GlobalSize(hDevNames);
    if (size < sizeof(DEVNAMES))
        return CString();
    auto* p = static_cast<const char*>(::GlobalLock(hDevNames));
    if (!p)
        return CString();
    const auto* names = reinterpret_cast<const DEVNAMES*>(p);
    const WORD offset = which == 0 ? names->wDriverOffset : which == 1 ? names->wDeviceOffset : names->wOutputOffset;
    CString out;
    // The offset comes from the block itself, so it must point past the header and inside the
    // block. The length is bounded by the bytes left, which covers a text without a terminator.
    if (offset >= sizeof(DEVNAMES) && offset < size)
        out = CString(p + offset, static_cast<int>(strnlen(p + offset, size - offset)));
    ::GlobalUnlock(hDevNames);
    return out;
}
} // namespace

// Starts from default settings, lays the DEVMODE over them and then the DEVNAMES. A block that is
// missing or too small simply leaves its part as it was.
PrinterSettings SettingsFromBlocks(HGLOBAL hDevMode, HGLOBAL hDevNames)
{
    PrinterSettings s;
    if (hDevMode && ::GlobalSize(hDevMode) >= sizeof(DEVMODE))
    {
        if (auto* dm = static_cast<const DEVMODE*>(::GlobalLock(hDevMode)))
        {
            s = quarnet::gdi::SettingsFromDevMode(dm);
            ::GlobalUnlock(hDevMode);
        }
    }
    if (hDevNames)
    {
        const CString device = NameAt(hDevNames, 1);
        // A device name given here wins over the one from the DEVMODE, but an empty one does not
        // erase it. The output below is replaced even by an empty text.
        if (!device.IsEmpty())
            s.device = device.GetString();
        s.output = NameAt(hDevNames, 2).GetString();
    }
    return s;
}
} // namespace quarnet::afx

namespace
{
enum : UINT
{
    kSetupPrinter = 1136,
    kSetupPortrait = 1056,
    kSetupLandscape = 1057,
    kSetupCopies = 1154,
    kSetupCopiesSpin = 1155,
};
constexpr int kMaxCopies = 999;
// The set-up dialog's template: the number the platform's own print set-up dialog has.
constexpr UINT kPrintSetupTemplate = 1538;

// The print setup dialog a person answers: the printer (the PDF printer writes the job's file),
// the paper's orientation and the number of copies.
class PrintSetupDialog : public CDialog
{
public:
    // Orientation is held as the index of the radio button, and copies are forced into 1 to 999 so
    // that the dialog opens with a value its own check accepts.
    PrintSetupDialog(const PrinterSettings& settings, CWnd* parent)
        : CDialog(kPrintSetupTemplate, parent), m_printers(quarnet::gdi::PrinterNames()),
          m_orientation(settings.landscape ? 1 : 0), m_copies(std::clamp(settings.copies, 1, kMaxCopies))
    {
        Register();
        // The printer of the settings stays chosen, also when the system no longer lists it.
        const auto it = std::find(m_printers.begin(), m_printers.end(), settings.device);
        if (it == m_printers.end())
            m_printers.insert(m_printers.begin(), settings.device);
        // The search cannot fail, because a missing device was just put in front: with printers A
        // and B and the setting C, the list becomes C, A, B and the index is 0.
        m_printer =
            static_cast<int>(std::find(m_printers.begin(), m_printers.end(), settings.device) - m_printers.begin());
    }

    // A combo box without a selection gives the index -1, which comes back as an empty name;
    // DoModal then keeps the previous device.
    std::string Printer() const
    {
        return m_printer >= 0 && static_cast<size_t>(m_printer) < m_printers.size()
                   ? m_printers[static_cast<size_t>(m_printer)]
                   : std::string();
    }
    bool Landscape() const { return m_orientation == 1; }
    int Copies() const { return m_copies; }

protected:
    BOOL OnInitDialog() override
    {
        // The box is filled before the base class call, which runs DoDataExchange and selects
        // entry m_printer; there must be entries to select from by then.
        if (auto* box = static_cast<CComboBox*>(GetDlgItem(kSetupPrinter)))
            for (const std::string& name : m_printers)
                box->AddString(name.c_str());
        CDialog::OnInitDialog();
        // The spin control can be used only from here on, since DDX_Control attaches m_spin during
        // the base class call.
        m_spin.SetRange32(1, kMaxCopies);
        m_spin.SetPos32(m_copies);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, kSetupCopiesSpin, m_spin);
        DDX_CBIndex(pDX, kSetupPrinter, m_printer);
        // DDX_Radio counts buttons from the one that starts the group, so portrait is 0 and
        // landscape is 1.
        DDX_Radio(pDX, kSetupPortrait, m_orientation);
        DDX_Text(pDX, kSetupCopies, m_copies);
        // Must directly follow the transfer of the copies field, because a failed check puts the
        // focus back on the control exchanged last.
        DDV_MinMaxInt(pDX, m_copies, 1, kMaxCopies);
    }

private:
    static void Register()
    {
        // The template is registered once per process, however many dialogs are made and on
        // whichever threads.
        static std::once_flag once;
        std::call_once(
            once,
            []
            {
                // The order of the controls matters. The up-down control finds its buddy through
                // UDS_AUTOBUDDY, so it has to come right after the copies field. Landscape must
                // follow portrait without WS_GROUP of its own, or the two would not act as one
                // radio group.
                quarnet::afx::RegisterDialog(
                    nullptr,
                    quarnet::afx::DialogTemplate{
                        kPrintSetupTemplate,
                        "Print Setup",
                        0,
                        0,
                        200,
                        112,
                        WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        "MS Shell Dlg",
                        8,
                        {
                            {"Static", 0xFFFF, "Printer:", 7, 9, 40, 8, 0},
                            {"ComboBox", kSetupPrinter, "", 50, 7, 143, 60, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                            {"Button", 0xFFFF, "Orientation", 7, 28, 90, 50, BS_GROUPBOX},
                            {"Button", kSetupPortrait, "P&ortrait", 14, 42, 76, 10,
                             WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
                            {"Button", kSetupLandscape, "&Landscape", 14, 58, 76, 10, BS_AUTORADIOBUTTON},
                            {"Static", 0xFFFF, "Copies:", 106, 42, 36, 8, 0},
                            {"Edit", kSetupCopies, "", 145, 40, 36, 14, WS_TABSTOP | ES_NUMBER},
                            {"msctls_updown32", kSetupCopiesSpin, "", 0, 0, 10, 14,
                             UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                            {"Button", IDOK, "OK", 89, 91, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                            {"Button", IDCANCEL, "Cancel", 143, 91, 50, 14, WS_TABSTOP},
                        }});
            });
    }

    // In the order of the combo box, whose style has no CBS_SORT, so m_printer is an index into
    // both.
    std::vector<std::string> m_printers;
    int m_printer = 0;
    int m_orientation = 0; // 0 portrait, 1 landscape
    int m_copies = 1;
    CSpinButtonCtrl m_spin;
};
} // namespace

// A print dialog gets PD_RETURNDC in addition to the caller's flags, so accepting it also makes a
// printer context; a set-up dialog does not.
CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : m_bPrintSetupOnly(bPrintSetupOnly), m_pParentWnd(pParentWnd)
{
    m_pd.Flags = dwFlags;
    if (bPrintSetupOnly)
        m_pd.Flags |= PD_PRINTSETUP;
    else
        m_pd.Flags |= PD_RETURNDC;
    m_pd.hwndOwner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
}

CPrintDialog::~CPrintDialog()
{
    // Blocks made here are freed unless the application keeps them as its printer now.
    CWinApp* app = AfxGetApp();
    // The comparison with m_pd leaves alone a block whose handle has since been taken out of it.
    if (m_ownDevMode && !(app && app->m_hDevMode == m_ownDevMode) && m_pd.hDevMode == m_ownDevMode)
        ::GlobalFree(m_ownDevMode);
    if (m_ownDevNames && !(app && app->m_hDevNames == m_ownDevNames) && m_pd.hDevNames == m_ownDevNames)
        ::GlobalFree(m_ownDevNames);
}

// Fills only empty handles, so blocks supplied by the application are kept. The second assignment
// marks a new block as made here, which the destructor relies on.
void CPrintDialog::EnsureBlocks()
{
    if (!m_pd.hDevMode)
        m_pd.hDevMode = m_ownDevMode = quarnet::afx::MakeDevModeBlock(PrinterSettings{});
    if (!m_pd.hDevNames)
        m_pd.hDevNames = m_ownDevNames = quarnet::afx::MakeDevNamesBlock("", quarnet::gdi::kPdfPrinterName, "");
}

BOOL CPrintDialog::GetDefaults()
{
    EnsureBlocks();
    // With PD_RETURNDC, success depends on the context and not only on the blocks.
    if (m_pd.Flags & PD_RETURNDC)
        return CreatePrinterDC() != nullptr;
    return TRUE;
}

// Replaces the context held in m_pd, so a handle fetched earlier is no longer valid after this
// call. If creation fails, m_pd.hDC is left null.
HDC CPrintDialog::CreatePrinterDC()
{
    EnsureBlocks();
    if (m_pd.hDC)
        ::DeleteDC(m_pd.hDC);
    PrinterSettings settings = quarnet::afx::SettingsFromBlocks(m_pd.hDevMode, m_pd.hDevNames);
    if (!m_strOutput.IsEmpty())
        settings.output = m_strOutput.GetString();
    m_pd.hDC = quarnet::gdi::CreatePrinterDC(settings);
    return m_pd.hDC;
}

// Works on a copy of the settings, so a cancelled dialog leaves the blocks unchanged. An accepted
// answer is applied in order: settings, device names, job file, DEVMODE, then page range and
// context.
INT_PTR CPrintDialog::DoModal()
{
    EnsureBlocks();
    PrinterSettings settings = quarnet::afx::SettingsFromBlocks(m_pd.hDevMode, m_pd.hDevNames);
    const bool setup = m_bPrintSetupOnly || (m_pd.Flags & PD_PRINTSETUP);

    quarnet::afx::ModalRequest req;
    req.kind = quarnet::afx::ModalKind::PrintDialog;
    req.text = setup ? "Print Setup" : "Print";
    req.flags = m_pd.Flags;
    req.printSetup = setup;
    req.minPage = m_pd.nMinPage;
    req.maxPage = m_pd.nMaxPage;
    req.fromPage = m_pd.nFromPage;
    req.toPage = m_pd.nToPage;
    req.printer = settings.device.c_str();
    req.landscape = settings.landscape;
    // The file dialog proposes the job's file, or starts in the folder given for it (a name that ends
    // in a separator names the folder only).
    CString proposed = m_strOutput;
    // A file already chosen takes precedence over the folder. A folder such as "docs" becomes
    // "docs/", so that it is not read as a file name.
    if (proposed.IsEmpty() && !m_outputFolder.IsEmpty())
    {
        proposed = m_outputFolder;
        if (proposed.Right(1) != "/" && proposed.Right(1) != "\\")
            proposed += "/";
    }
    req.initialPath = proposed;
    quarnet::afx::ModalAnswer ans;
    // Set beforehand, so an answer whose result is never filled in counts as a cancel.
    ans.result = IDCANCEL;
    std::string device = settings.device;
    if (!quarnet::afx::AskModalHook(req, ans))
    {
        // With nobody to script it, the set-up dialog comes up (a modal dialog of its own), and the print
        // dialog asks for the file the job goes to; on the offscreen platform both are a cancel.
        ans = quarnet::afx::ModalAnswer{};
        ans.result = IDCANCEL;
        if (setup)
        {
            PrintSetupDialog dialog(settings, m_pParentWnd);
            if (dialog.DoModal() == IDOK)
            {
                ans.result = IDOK;
                // 1 is portrait and 2 landscape, as in a DEVMODE; further down, other values leave
                // the orientation unchanged.
                ans.orientation = dialog.Landscape() ? 2 : 1;
                ans.copies = dialog.Copies();
                if (!dialog.Printer().empty())
                    device = dialog.Printer();
            }
        }
        else
        {
            CFileDialog file(FALSE, "pdf", proposed.IsEmpty() ? nullptr : proposed.GetString(),
                             OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, "PDF documents (*.pdf)|*.pdf||", m_pParentWnd);
            if (file.DoModal() == IDOK)
            {
                ans.result = IDOK;
                ans.paths = {file.GetPathName()};
            }
        }
    }
    if (ans.result != IDOK)
        return IDCANCEL;

    // The answer becomes the printer's settings.
    if (ans.orientation == 1 || ans.orientation == 2)
        settings.landscape = ans.orientation == 2;
    // Zero or less means that the answer gives no count, and the previous one stays.
    if (ans.copies > 0)
        settings.copies = ans.copies;
    if (device != settings.device)
    {
        // Another printer: its names replace the block (the application frees its old one when it takes these).
        if (HGLOBAL names = quarnet::afx::MakeDevNamesBlock("", device.c_str(), ""))
        {
            // The new block already exists at this point, so a failed allocation keeps both the
            // old block and the old device. Only a block made here is freed.
            if (m_ownDevNames && m_pd.hDevNames == m_ownDevNames)
                ::GlobalFree(m_ownDevNames);
            m_pd.hDevNames = m_ownDevNames = names;
            settings.device = device;
        }
    }
    // The file applies to this job only: the printer's settings never carry it, so a later job cannot
    // overwrite it unasked.
    if (!ans.paths.empty())
        m_strOutput = ans.paths.front();
    // Written in place: when the handle is the application's, its printer settings change with it.
    // A block too small for a DEVMODE is left untouched.
    if (auto* dm = static_cast<DEVMODE*>(::GlobalLock(m_pd.hDevMode)))
    {
        if (::GlobalSize(m_pd.hDevMode) >= sizeof(DEVMODE))
            quarnet::gdi::FillDevMode(settings, *dm);
        ::GlobalUnlock(m_pd.hDevMode);
    }
    // Page range, copy count and context belong to a print job, so the set-up dialog skips them.
    if (!setup)
    {
        if (ans.pageRange && !(m_pd.Flags & PD_NOPAGENUMS))
        {
            // The range is cut to the document: for pages 1 to 10, a request for 8 to 20 becomes 8
            // to 10, while 12 to 15 becomes 12 to 10 and counts as a cancel.
            UINT from = ans.fromPage, to = ans.toPage;
            if (from < m_pd.nMinPage)
                from = m_pd.nMinPage;
            if (to > m_pd.nMaxPage)
                to = m_pd.nMaxPage;
            if (from > to)
                return IDCANCEL; // a range outside the document prints nothing
            m_pd.Flags |= PD_PAGENUMS;
            m_pd.nFromPage = static_cast<WORD>(from);
            m_pd.nToPage = static_cast<WORD>(to);
        }
        else
        {
            // Clearing both flags makes PrintAll true, and the range is set to the whole document
            // to match.
            m_pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION);
            m_pd.nFromPage = m_pd.nMinPage;
            m_pd.nToPage = m_pd.nMaxPage;
        }
        m_pd.nCopies = static_cast<WORD>(settings.copies);
        // Comes last because CreatePrinterDC reads the blocks and m_strOutput, which have to hold
        // the new answer. An accepted dialog without a context is reported as a cancel.
        if ((m_pd.Flags & PD_RETURNDC) && !CreatePrinterDC())
            return IDCANCEL;
    }
    return IDOK;
}

CString CPrintDialog::GetDeviceName() const
{
    // Read from the blocks at each call, so a replaced block shows at once; without usable blocks
    // the result is the default device.
    return quarnet::afx::SettingsFromBlocks(m_pd.hDevMode, m_pd.hDevNames).device.c_str();
}

CString CPrintDialog::GetDriverName() const
{
    return "";
}

CString CPrintDialog::GetPortName() const
{
    // The file chosen for this job hides the output named in the blocks, the same precedence that
    // CreatePrinterDC applies.
    if (!m_strOutput.IsEmpty())
        return m_strOutput;
    return quarnet::afx::SettingsFromBlocks(m_pd.hDevMode, m_pd.hDevNames).output.c_str();
}

LPDEVMODE CPrintDialog::GetDevMode() const
{
    // Locked for the caller, as the framework's GetDevMode leaves it.
    if (!m_pd.hDevMode || ::GlobalSize(m_pd.hDevMode) < sizeof(DEVMODE))
        return nullptr;
    // The caller has to release the lock with GlobalUnlock on m_pd.hDevMode once it is done with
    // the pointer.
    return static_cast<LPDEVMODE>(::GlobalLock(m_pd.hDevMode));
}

int CPrintDialog::GetCopies() const
{
    // DoModal sets this only for the print dialog; a count chosen in the set-up dialog goes into
    // the settings written to the DEVMODE.
    return m_pd.nCopies;
}
