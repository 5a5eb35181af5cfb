#pragma once
// The organiser's list of a folder's items in its file panes: the organiser's folder view with
// the organiser's own context-menu entries (the report of the chosen infrared images) and the
// verbs that hand work on to the main window.

#include "ovlogic_desk/OvShellFolderView.h"

namespace quarnet
{
class IOvBrowser;

class CExploreFolderView : public OvShellFolderView
{
public:
    // Commands the verbs post to the main window.
    static constexpr UINT kReportCommand = 33026, kExportCommand = 32919, kConvertCommand = 33077;

    CExploreFolderView(IOvBrowser* browser, const CString& name);
    ~CExploreFolderView() override;

    const CString& GetName() const { return m_name; }
    IOvBrowser* GetBrowser() const { return m_browser; }

    void QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags) override;
    BOOL InvokeVerb(IShellMenuHandler& handler, const CString& verb) override;

private:
    IOvBrowser* m_browser;
    CString m_name;
};
} // namespace quarnet
