#pragma once
// The organiser's report data provider: it names the organiser to the report logic, offers its
// report settings and about boxes, the schemes of cliparts and fields, turns frame paths into
// frame data and starts frame editors (in place over the report for infrared cliparts, in the
// main window otherwise). Other processes reach it as the COM class "Olvex.ReportDataProvider".
//
// A frame path is the text form of one item of the organiser's shell: its full item-ID list,
// terminator included, two upper-case hexadecimal digits per byte.

#include "basalt/RefCount.h"
#include "basalt_desk/Pidl.h"
#include "skandor_logic/ReportDataProvider.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstddef>
#include <functional>
#include <vector>

class CWnd;

namespace quarnet
{
class COvShellItem;
class CMainFrame;

// The text of bytes, two upper-case hexadecimal digits each; E_FAIL (a COM error) for 0x40000000
// bytes or more.
CString EncodeFrameBytes(const void* data, size_t size);
// The bytes of such a text (either case): false for an empty or odd-length text, a character that
// is no hexadecimal digit, or more bytes than the largest item-ID list.
bool DecodeFrameBytes(const CString& text, std::vector<BYTE>& bytes);
// The frame path of a list; E_FAIL (a COM error) for a list of 0x40000000 bytes or more.
CString EncodeFramePath(LPCITEMIDLIST pidl);
// The list of a frame path: false for an empty or odd-length text, a character that is no
// hexadecimal digit, or bytes that are no well-formed list naming an item below the desktop.
bool DecodeFramePath(const CString& text, CPidl& pidl);
// The frame path of an item (its full list).
CString GetItemFramePath(const COvShellItem& item);

class COlvexReportDataProvider : public IReportDataProvider, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CString GetId() override;
    CString GetDisplayName() override;
    CString GetHomePage() override;
    int ShowSettings(CWnd* parent) override;
    int ShowAbout(CWnd* parent) override;
    void GetPolicyScheme(CRefcountPtr<CReportPolicyScheme>& out) override;
    void GetClipartScheme(CRefcountPtr<CReportClipartScheme>& out) override;
    void GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>& out) override;
    // These three raise E_FAIL (a COM error) when there is no main window.
    int GetNotationFieldScheme(const CString& imagePath, CRefcountPtr<CReportFieldScheme>& out) override;
    int SelectNotationFieldScheme(CWnd* parent, CRefcountPtr<CReportFieldScheme>& out) override;
    int GetFrameData(const CString& imageKey, CRefcountPtr<IReportFrameData>& out) override;
    void StartFrameEditor(const CReportFrameEditorStartupInfo& startup, IReportFrameEditorFeedback* feedback,
                          CRefcountPtr<IReportFrameEditor>& out) override;

    // For the COM class.
    static void CreateProvider(CRefcountPtr<IReportDataProvider>& out);
};

// Runs the report settings dialog over the parent: 1 when it ended with OK. The settings dialogs
// install it; without one the provider's settings answer 0.
using ReportSettingsRunner = std::function<int(CWnd*)>;
void SetReportSettingsRunner(ReportSettingsRunner runner);

// The program's main frame, null when there is none (no main window, or it is no organiser frame).
CMainFrame* GetOlvexMainFrame();
} // namespace quarnet
