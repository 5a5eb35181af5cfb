#pragma once
// The organiser's list of a folder's items in its file panes: the organiser's folder view with
// the organiser's own context-menu entries (the members of a group, the report of the chosen
// infrared images, printing them, the analyzers), the verbs that hand work on to the main window,
// the analyzer commands and the printing of the folder's infrared images as a grid of thumbnails.

#include "basalt/RefCount.h"
#include "ovlogic_desk/OvShell.h"
#include "ovlogic_desk/OvShellFolderView.h"

#include <memory>

class CFrameWnd;

namespace quarnet
{
class CAnalyzerMenuHandler;
class CReportTemplateEditor;
class CExplorePrintView;
class IOvBrowser;

class CExploreFolderView : public OvShellFolderView
{
public:
    // Commands the verbs post to the main window.
    static constexpr UINT kReportCommand = 33026, kExportCommand = 32919, kConvertCommand = 33077,
                          kPrintCommand = 57607, kPrintSelectionCommand = 33046, kPrintPreviewCommand = 57609,
                          kPrintSelectionPreviewCommand = 33047;
    static constexpr UINT kEnterFolderMessage = WM_APP + 0x41;
    static constexpr UINT kUpOneLevelCommand = 53365;

    CExploreFolderView(IOvBrowser* browser, const CString& name);
    ~CExploreFolderView() override;

    const CString& GetName() const { return m_name; }
    IOvBrowser* GetBrowser() const { return m_browser; }

    // Whether the folder's infrared images (only the selected ones with `selection`) can be printed.
    virtual BOOL CanPrint(BOOL selection);
    // The print view, made on first use; null when it cannot be made.
    CExplorePrintView* GetPrintView();
    // Hands the print view the folder's infrared images in the view's order (the selected ones with
    // `selection`); FALSE when there is nothing to print.
    BOOL PreparePrintView(BOOL selection);

    // The "New" menu of a folder (what can be made in it); FALSE when the menu resource lacks it.
    static BOOL BuildNewMenu(const COvFolderItemRef& folder, CMenu& menu);

    // Opens the window of the item's group or stack ("group_members"); null when none opened.
    CFrameWnd* OpenGroupMembers(const CShellItemPtr& item);
    // Whether the view offers the members of an item's group or stack.
    virtual BOOL IsHandleLinked() const { return TRUE; }
    // The base's entries, then the analyzers' that accept the items.
    void CreateContextMenuFor(CShellMenu& menu, IShellMenuHandler& handler, UINT flags) override;
    void QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags) override;
    // The organiser's menu of the folder: its sorts, refresh, its "New" menu, paste and properties,
    // for the main window.
    CString OnFolderContextMenu(int x, int y) override;
    BOOL InvokeVerb(IShellMenuHandler& handler, const CString& verb) override;

protected:
    afx_msg void OnPrint();
    afx_msg void OnPrintSelection();
    afx_msg void OnPrintPreview();
    afx_msg void OnUpdatePrintPreview(CCmdUI* cmdUI);
    afx_msg void OnPrintSelectionPreview();
    // A double click or Enter: a folder is entered in the organiser's own window; other items open
    // as the base view opens them.
    afx_msg void OnOpenItem(NMHDR* hdr, LRESULT* result);
    afx_msg LRESULT OnEnterFolder(WPARAM, LPARAM);
    // The folder that holds the shown one is shown instead (after the command, which may replace
    // the view).
    afx_msg void OnUpOneLevel();
    afx_msg void OnUpdateUpOneLevel(CCmdUI* cmdUI);
    // The analyzer of the command runs on the selected items.
    afx_msg void OnAnalyzer(UINT id);
    afx_msg void OnUpdateAnalyzer(CCmdUI* cmdUI);
    // New › Report Template: a new template in a folder of report templates, opened for editing.
    afx_msg void OnNewReportTemplate();
    afx_msg void OnUpdateNewReportTemplate(CCmdUI* cmdUI);
    DECLARE_MESSAGE_MAP()

protected:
    // The analyzer entries of the last context menu, kept while that menu may run them.
    CRefcountPtr<CAnalyzerMenuHandler> m_analyzerHandler;

private:
    std::vector<COvShellItemRef> PrintableItems(BOOL selection) const;
    std::vector<COvShellItemRef> SelectedOvItems() const;
    void Print(BOOL selection, BOOL preview);

    IOvBrowser* m_browser;
    CString m_name;
    std::unique_ptr<CExplorePrintView> m_printView;
    // The editor of the template made last (New › Report Template), kept while it edits.
    CRefcountPtr<CReportTemplateEditor> m_templateEditor;
    // The folder a double click asked to enter; entered once the list's own notification is over,
    // since entering it refills the list.
    COvShellItemRef m_folderToEnter;
};
} // namespace quarnet
