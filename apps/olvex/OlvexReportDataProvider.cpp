#include "olvex/OlvexReportDataProvider.h"

#include "afx/WinApp.h"
#include "olvex/MainFrame.h"

namespace quarnet
{
CString EncodeFramePath(LPCITEMIDLIST)
{
    return CString();
}

bool DecodeFramePath(const CString&, CPidl& pidl)
{
    pidl.Free();
    return false;
}

CString GetItemFramePath(const COvShellItem& item)
{
    return EncodeFramePath(item.CreateFullPidl());
}

CMainFrame* GetOlvexMainFrame()
{
    CWinApp* app = AfxGetApp();
    return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
}

CString COlvexReportDataProvider::GetId()
{
    return "Olvex.ReportDataProvider";
}

CString COlvexReportDataProvider::GetDisplayName()
{
    return "Olvex (64 bit)";
}

CString COlvexReportDataProvider::GetHomePage()
{
    return CString();
}

int COlvexReportDataProvider::ShowSettings(CWnd*)
{
    return 0;
}

int COlvexReportDataProvider::ShowAbout(CWnd*)
{
    return 0;
}

void COlvexReportDataProvider::GetPolicyScheme(CRefcountPtr<CReportPolicyScheme>&)
{
}

void COlvexReportDataProvider::GetClipartScheme(CRefcountPtr<CReportClipartScheme>&)
{
}

void COlvexReportDataProvider::GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>&)
{
}

int COlvexReportDataProvider::GetNotationFieldScheme(const CString&, CRefcountPtr<CReportFieldScheme>&)
{
    return 0;
}

int COlvexReportDataProvider::SelectNotationFieldScheme(CWnd*, CRefcountPtr<CReportFieldScheme>&)
{
    return 0;
}

int COlvexReportDataProvider::GetFrameData(const CString&, CRefcountPtr<IReportFrameData>&)
{
    return 0;
}

void COlvexReportDataProvider::StartFrameEditor(const CReportFrameEditorStartupInfo&, IReportFrameEditorFeedback*,
                                                CRefcountPtr<IReportFrameEditor>&)
{
}

void COlvexReportDataProvider::CreateProvider(CRefcountPtr<IReportDataProvider>& out)
{
    out = new COlvexReportDataProvider;
}
} // namespace quarnet
