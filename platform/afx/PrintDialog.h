#pragma once
// CPrintDialog: the print dialog and the print setup dialog, through the modal hook. The printer settings
// travel as on Windows: a DEVMODE and a DEVNAMES in movable memory blocks (hDevMode, hDevNames), usually the
// application's (CWinApp::GetPrinterDeviceDefaults). The file a job goes to is chosen in the dialog for that
// job only (GetPortName) and never stored in the printer's settings. With PD_RETURNDC an accepted dialog makes the
// printer context (the caller deletes it).

#include "afx/Wnd.h"
#include "com/HGlobal.h"
#include "gdi/Printer.h"

#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_PRINTSETUP 0x00000040
#define PD_NOWARNING 0x00000080
#define PD_RETURNDC 0x00000100
#define PD_RETURNIC 0x00000200
#define PD_RETURNDEFAULT 0x00000400
#define PD_SHOWHELP 0x00000800
#define PD_USEDEVMODECOPIES 0x00040000
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000
#define PD_DISABLEPRINTTOFILE 0x00080000
#define PD_HIDEPRINTTOFILE 0x00100000
#define PD_NONETWORKBUTTON 0x00200000
#define PD_CURRENTPAGE 0x00400000
#define PD_NOCURRENTPAGE 0x00800000

struct PRINTDLG
{
    DWORD lStructSize = sizeof(PRINTDLG);
    HWND hwndOwner = nullptr;
    HGLOBAL hDevMode = nullptr;
    HGLOBAL hDevNames = nullptr;
    HDC hDC = nullptr;
    DWORD Flags = 0;
    WORD nFromPage = 0;
    WORD nToPage = 0;
    WORD nMinPage = 0;
    WORD nMaxPage = 0;
    WORD nCopies = 1;
    HINSTANCE hInstance = nullptr;
};
typedef PRINTDLG* LPPRINTDLG;

namespace quarnet::afx
{
// Movable blocks for a printer's settings (the caller frees them with GlobalFree).
HGLOBAL MakeDevModeBlock(const quarnet::gdi::PrinterSettings& settings);
HGLOBAL MakeDevNamesBlock(const CString& driver, const CString& device, const CString& output);
// The settings that the blocks describe (defaults for missing or malformed blocks).
quarnet::gdi::PrinterSettings SettingsFromBlocks(HGLOBAL hDevMode, HGLOBAL hDevNames);
} // namespace quarnet::afx

class CPrintDialog : public CWnd
{
public:
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                          PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    ~CPrintDialog() override;

    // IDOK or IDCANCEL; on IDOK the blocks hold the chosen settings and, with PD_RETURNDC, m_pd.hDC the
    // printer context.
    virtual INT_PTR DoModal();
    // The default printer's settings without a dialog (and its context with PD_RETURNDC).
    BOOL GetDefaults();
    // A printer context for the settings in the blocks (kept in m_pd.hDC); null on failure.
    HDC CreatePrinterDC();
    HDC GetPrinterDC() const { return m_pd.hDC; }

    CString GetDeviceName() const;
    CString GetDriverName() const;
    CString GetPortName() const;
    LPDEVMODE GetDevMode() const;
    int GetCopies() const;
    BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
    BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
    BOOL PrintCollate() const { return (m_pd.Flags & PD_COLLATE) != 0; }
    int GetFromPage() const { return m_pd.nFromPage; }
    int GetToPage() const { return m_pd.nToPage; }

    PRINTDLG m_pd;

    // The folder a job that goes to a file is asked for in (where the printing view's pictures lie);
    // empty: the file dialog starts where it starts.
    void SetOutputFolder(const CString& folder) { m_outputFolder = folder; }
    const CString& GetOutputFolder() const { return m_outputFolder; }

private:
    // Makes sure the blocks exist (the default printer's); the ones made here are freed with the dialog
    // unless the application took them over.
    void EnsureBlocks();
    BOOL m_bPrintSetupOnly;
    CWnd* m_pParentWnd;
    HGLOBAL m_ownDevMode = nullptr;
    HGLOBAL m_ownDevNames = nullptr;
    CString m_strOutput; // the file of this dialog's job
    CString m_outputFolder;
};
