/*
 * Serves report clients with the organiser's field schemes, frame data and frame editors. Requests
 * that need the running program reach it through the main frame, and a missing frame or shell is
 * raised as a COM error. An image is identified across the report boundary by its item-ID list
 * written as hexadecimal text, which the encode and decode functions here convert both ways.
 * Notation fields come from the image's folder and those above it, or from a set the user picks.
 */
#include "olvex/OlvexReportDataProvider.h"

#include "afx/WinApp.h"
#include "basalt_desk/AboutWindow.h"
#include "com/ComError.h"
#include "olvex/InplaceReportFrameEditor.h"
#include "olvex/MainFrame.h"
#include "olvex/OlvexApp.h"
#include "olvex/ReportFrameEditor.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/MeasurementReportFrameData.h"
#include "ovlogic_desk/NotationsBriefcaseDialog.h"
#include "ovlogic_desk/OvShell.h"
#include "shell/ItemIdList.h"
#include "skandor_logic/StaticReportFrameEditor.h"
#include "win/Exception.h"

#include <vector>

namespace quarnet
{
namespace
{
constexpr char kFramePathDigits[] = "0123456789ABCDEF";
constexpr size_t kLargestEncodedList = 0x40000000;

// Lower case is accepted although the encoder writes upper case; -1 marks a character that is no
// digit, so 'b' gives 11 and 'g' gives -1.
int FramePathDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The runner is built at the first call, so it can be set however early in the program's start.
ReportSettingsRunner& ReportSettingsDialogRunner()
{
    static ReportSettingsRunner runner;
    return runner;
}

// The error call throws, so callers get a shell that is not null and need no check.
COvShell* ProviderShellOrFail()
{
    CMainFrame* frame = GetOlvexMainFrame();
    if (!frame || !frame->GetShell())
        _com_issue_error(E_FAIL);
    return frame->GetShell();
}

// The notations of the organiser's notation sets in one folder (the first readable set).
bool LoadFolderNotationSet(const COvShellItemRef& folder, CLegacyNotations& notations)
{
    for (const auto& set : folder->EnumChildren<COvNotationsItem>())
        if (set->LoadNotations(notations))
            return true;
    return false;
}
} // namespace

// Writes two digits a byte, high half first: 0xAF becomes "AF". No bytes give an empty text, which
// DecodeFrameBytes refuses.
CString EncodeFrameBytes(const void* data, size_t size)
{
    // Keeps the doubled length within a signed 32-bit int: the largest size let through,
    // 0x3FFFFFFF, gives 0x7FFFFFFE characters.
    if (size >= kLargestEncodedList)
        _com_issue_error(E_FAIL);
    const auto* bytes = static_cast<const BYTE*>(data);
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        text.push_back(kFramePathDigits[bytes[i] >> 4]);
        text.push_back(kFramePathDigits[bytes[i] & 0x0F]);
    }
    return CString(text.c_str());
}

bool DecodeFrameBytes(const CString& text, std::vector<BYTE>& bytes)
{
    bytes.clear();
    const size_t length = static_cast<size_t>(text.GetLength());
    // Frame paths come from documents: nothing longer than the largest list is even decoded.
    if (length == 0 || length % 2 != 0 || length / 2 > shell::kMaxIdListBytes)
        return false;
    // Decoded aside, so a bad digit halfway leaves the caller's vector empty and not partly
    // filled.
    std::vector<BYTE> decoded(length / 2);
    const char* digits = text.GetString();
    for (size_t i = 0; i < decoded.size(); ++i)
    {
        const int high = FramePathDigitValue(digits[2 * i]);
        const int low = FramePathDigitValue(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // For "3C" this is 3 << 4 | 12, or 0x3C.
        decoded[i] = static_cast<BYTE>(high << 4 | low);
    }
    bytes = std::move(decoded);
    return true;
}

CString EncodeFramePath(LPCITEMIDLIST pidl)
{
    // A null list is written as the bare two-byte terminator, "0000". DecodeFramePath refuses that
    // text, as it demands at least four bytes.
    static const BYTE kEmptyList[2] = {0, 0};
    if (!pidl)
        return EncodeFrameBytes(kEmptyList, sizeof kEmptyList);
    return EncodeFrameBytes(pidl, ILGetSize(pidl));
}

bool DecodeFramePath(const CString& text, CPidl& pidl)
{
    // Freed before any check, so text refused below does not leave an earlier list in place.
    pidl.Free();
    std::vector<BYTE> bytes;
    if (!DecodeFrameBytes(text, bytes))
        return false;
    // The bytes must be exactly one well-formed list, and name an item below the desktop.
    if (shell::CheckIdList(bytes.data(), bytes.size()) != bytes.size() || bytes.size() < 4)
        return false;
    return pidl.FromBytes(bytes.data(), bytes.size()) != FALSE;
}

CString GetItemFramePath(const COvShellItem& item)
{
    // The temporary list lives until the whole expression is done, so it is still valid while it
    // is being encoded.
    return EncodeFramePath(item.CreateFullPidl());
}

// Null without an application object, and also when the main window is not a CMainFrame; callers
// must allow for both.
CMainFrame* GetOlvexMainFrame()
{
    CWinApp* app = AfxGetApp();
    return app ? dynamic_cast<CMainFrame*>(AfxGetMainWnd()) : nullptr;
}

void SetReportSettingsRunner(ReportSettingsRunner runner)
{
    ReportSettingsDialogRunner() = std::move(runner);
}

CString COlvexReportDataProvider::GetId()
{
    return "Olvex.ReportDataProvider";
}

CString COlvexReportDataProvider::GetDisplayName()
{
    return CString(COlvexApp::kProductName) + " (64 bit)";
}

CString COlvexReportDataProvider::GetHomePage()
{
    return "https://quarnet.example/olvex";
}

int COlvexReportDataProvider::ShowSettings(CWnd* parent)
{
    // With no runner set the result is 0, the same as a dialog closed without OK.
    const ReportSettingsRunner& runner = ReportSettingsDialogRunner();
    return runner ? runner(parent) : 0;
}

int COlvexReportDataProvider::ShowAbout(CWnd* parent)
{
    CAboutWindow::ProductInfo info;
    info.name = COlvexApp::kProductName;
    info.versionLine = "Olvex 4.0";
    return CAboutWindow::Create(info, 0, parent);
}

void COlvexReportDataProvider::GetPolicyScheme(CRefcountPtr<CReportPolicyScheme>& out)
{
    out = CReportPolicyScheme::Create();
}

void COlvexReportDataProvider::GetClipartScheme(CRefcountPtr<CReportClipartScheme>& out)
{
    MeasurementReportFrameData::GetClipartScheme(out);
}

void COlvexReportDataProvider::GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>& out)
{
    MeasurementReportFrameData::GetGlobalFieldScheme(out);
}

// Finds the image's folder, then merges the notation sets from the farthest folder down to the
// image's own. Folders above count only if the image's folder has a readable set itself; otherwise
// the scheme is built from an empty set and the result is still 1.
int COlvexReportDataProvider::GetNotationFieldScheme(const CString& imagePath, CRefcountPtr<CReportFieldScheme>& out)
{
    COvShell* shell = ProviderShellOrFail();
    try
    {
        CString folderPath = imagePath;
        folderPath.Replace('\\', '/');
        const int slash = folderPath.ReverseFind('/');
        // "C:/img/a.jpg" gives "C:/img" and "/a.jpg" gives "/", while a bare "a.jpg" gives an
        // empty path, for which no folder is looked up.
        folderPath = slash > 0 ? folderPath.Left(slash) : (slash == 0 ? CString("/") : CString());
        CLegacyNotations merged(0);
        if (!folderPath.IsEmpty())
            if (COvShellItemRef folder = shell->BindToSystemPath(folderPath, TRUE))
            {
                CLegacyNotations own(0);
                if (LoadFolderNotationSet(folder, own))
                {
                    // The sets of the folders above, nearest last, so that nearer values win.
                    std::vector<COvShellItemRef> above;
                    // A parent of another item type is passed over without ending the climb.
                    for (CShellItemPtr up = folder->GetParent(); up; up = up->GetParent())
                        if (auto ov = std::dynamic_pointer_cast<COvShellItem>(up))
                            above.push_back(ov);
                    // The list was filled from the nearest folder up, so it is walked backwards:
                    // for an image in D, inside C, inside B, the order is B, C and then D's own
                    // fields below.
                    for (auto it = above.rbegin(); it != above.rend(); ++it)
                    {
                        CLegacyNotations inherited(0);
                        if (LoadFolderNotationSet(*it, inherited))
                            for (int i = 0; i < inherited.GetFieldCount(); ++i)
                                merged.SetFieldValue(inherited.GetField(i).name, inherited.GetField(i).value);
                    }
                    for (int i = 0; i < own.GetFieldCount(); ++i)
                        merged.SetFieldValue(own.GetField(i).name, own.GetField(i).value);
                }
            }
        MeasurementReportFrameData::GetNotationFieldScheme(merged, out);
    }
    catch (CException* e)
    {
        // An exception caught by pointer must be deleted by its catcher, and before the next call,
        // which throws and does not come back.
        e->Delete();
        _com_issue_error(E_FAIL);
    }
    return 1;
}

// Returns 0 and leaves out as it was when the dialog is cancelled, the choice is not a notation
// set or the set cannot be read. Only the chosen set counts; nothing is merged from folders above.
int COlvexReportDataProvider::SelectNotationFieldScheme(CWnd* parent, CRefcountPtr<CReportFieldScheme>& out)
{
    COvShell* shell = ProviderShellOrFail();
    CNotationsBriefcaseDialog dialog(shell, CNotationsBriefcaseDialog::modeSelect, parent);
    if (dialog.DoModal() != IDOK)
        return 0;
    auto item = std::dynamic_pointer_cast<COvNotationsItem>(dialog.GetSelectedNotationItem());
    CLegacyNotations notations(0);
    if (!item || !item->LoadNotations(notations))
        return 0;
    try
    {
        MeasurementReportFrameData::GetNotationFieldScheme(notations, out);
    }
    catch (CException* e)
    {
        e->Delete();
        _com_issue_error(E_FAIL);
    }
    return 1;
}

// A missing main frame is an error, whereas an image key without data is an ordinary 0.
int COlvexReportDataProvider::GetFrameData(const CString& imageKey, CRefcountPtr<IReportFrameData>& out)
{
    CMainFrame* frame = GetOlvexMainFrame();
    if (!frame)
        _com_issue_error(E_FAIL);
    return GetMainReportFrameEditor(frame)->GetFrameData(imageKey, out) ? 1 : 0;
}

void COlvexReportDataProvider::StartFrameEditor(const CReportFrameEditorStartupInfo& startup,
                                                IReportFrameEditorFeedback* feedback,
                                                CRefcountPtr<IReportFrameEditor>& out)
{
    // Cleared first, so the early return for a template hands back no editor.
    out = nullptr;
    const CReportFrameEditorStartupInfo::Clipart* clipart = startup.GetClipart();
    // A frame of a template has no image to edit yet.
    if (clipart && clipart->isTemplate)
        return;
    // In-place editing needs an image key and "Infrared" traits. If these are missing, or Create
    // yields nothing, control falls through to the static editor below.
    if (clipart && !startup.GetImageKey().IsEmpty() && clipart->traits && clipart->traits->GetId() == "Infrared")
    {
        CRefcountPtr<CInplaceReportFrameEditor> inplace = CInplaceReportFrameEditor::Create(startup, feedback);
        if (inplace)
        {
            out = static_cast<CInplaceReportFrameEditor*>(inplace);
            return;
        }
    }
    // The editor is passed as a function, so the main frame is looked up when the bridge calls it
    // and not at this point.
    CStaticReportFrameEditorBridge::Start([]() -> CStaticReportFrameEditor*
                                          { return GetMainReportFrameEditor(GetOlvexMainFrame()); },
                                          startup, feedback, out);
}

void COlvexReportDataProvider::CreateProvider(CRefcountPtr<IReportDataProvider>& out)
{
    // Each call makes a new provider; the settings runner is shared by them all, as it lives
    // outside the class.
    out = new COlvexReportDataProvider;
}
} // namespace quarnet
