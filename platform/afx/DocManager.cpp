/*
 * Routes the application's file commands to the document templates and keeps its printer
 * selection. CWinApp's members forward to a CDocManager that exists only once a template has been
 * added; before that they do nothing or answer with null, 0 or TRUE. Opening a file asks the
 * templates in turn how well it suits them, then either activates the document that already has it
 * or passes the path to the best match. The printer part shares two global memory blocks,
 * m_hDevMode and m_hDevNames, made on first need, lent to print dialogs and read when a printer DC
 * is created.
 */
#include "afx/DocManager.h"

#include "afx/CommonDialogs.h"
#include "afx/DocTemplate.h"
#include "afx/Document.h"
#include "afx/FrameWnd.h"
#include "afx/ListPosition.h"
#include "afx/PrintDialog.h"
#include "afx/View.h"
#include "afx/WinApp.h"

namespace
{
// Every open document of every template.
std::vector<CDocument*> AllDocuments(const CDocManager& manager)
{
    std::vector<CDocument*> docs;
    // GetNextDocTemplate moves t on itself and leaves it null after the last template, which ends
    // the loop.
    for (POSITION t = manager.GetFirstDocTemplatePosition(); t;)
    {
        CDocTemplate* tmpl = manager.GetNextDocTemplate(t);
        for (POSITION d = tmpl->GetFirstDocPosition(); d;)
            docs.push_back(tmpl->GetNextDoc(d));
    }
    return docs;
}
} // namespace

// Templates with m_bAutoDelete cleared stay the property of whoever made them.
CDocManager::~CDocManager()
{
    for (CDocTemplate* t : m_templateList)
        if (t->m_bAutoDelete)
            delete t;
}

// Takes ownership of a template that has m_bAutoDelete set, so add each one only once: the
// destructor deletes per list entry.
void CDocManager::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (!pTemplate)
        return;
    pTemplate->LoadTemplate();
    m_templateList.push_back(pTemplate);
}

POSITION CDocManager::GetFirstDocTemplatePosition() const
{
    return quarnet::afx::FirstPosition(m_templateList);
}

CDocTemplate* CDocManager::GetNextDocTemplate(POSITION& pos) const
{
    return quarnet::afx::NextInList(m_templateList, pos);
}

int CDocManager::GetDocumentCount()
{
    return static_cast<int>(AllDocuments(*this).size());
}

// Stops at the first refusal; documents saved before it stay saved.
BOOL CDocManager::SaveAllModified()
{
    for (CDocTemplate* t : m_templateList)
        if (!t->SaveAllModified())
            return FALSE;
    return TRUE;
}

// The base template closes without asking about changes, so SaveAllModified has to come first
// where they matter.
void CDocManager::CloseAllDocuments(BOOL bEndSession)
{
    for (CDocTemplate* t : m_templateList)
        t->CloseAllDocuments(bEndSession);
}

CDocument* CDocManager::OpenDocumentFile(LPCTSTR lpszFileName, BOOL bAddToMRU)
{
    if (!lpszFileName || !*lpszFileName)
        return nullptr;
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    CDocument* open = nullptr;
    // Confidence values are compared by their order in the enum, and a tie keeps the template
    // added earlier. For "a.txt" with a .doc template first and a .txt template second, the
    // ratings are yesAttemptForeign and then yesAttemptNative, so the second opens it.
    for (CDocTemplate* t : m_templateList)
    {
        CDocument* match = nullptr;
        const CDocTemplate::Confidence c = t->MatchDocType(lpszFileName, match);
        if (c > bestMatch)
        {
            bestMatch = c;
            best = t;
            if (c == CDocTemplate::yesAlreadyOpen)
                open = match;
        }
        // No rating is higher than this one, so the remaining templates need not be asked.
        if (c == CDocTemplate::yesAlreadyOpen)
            break;
    }
    if (open)
    {
        // An open file is not opened twice: its frame comes to the front.
        POSITION pos = open->GetFirstViewPosition();
        if (CView* view = pos ? open->GetNextView(pos) : nullptr)
            if (CFrameWnd* frame = view->GetParentFrame())
                frame->ActivateFrame();
        return open;
    }
    if (!best)
        return nullptr;
    return best->OpenDocumentFile(lpszFileName, bAddToMRU, TRUE);
}

void CDocManager::OnFileNew()
{
    if (m_templateList.empty())
        return;
    m_templateList.front()->OpenDocumentFile(nullptr);
}

// Builds the filter as name and pattern pairs split by "|". A template with the name "Text" and
// the extensions ".txt;.log" adds "Text|*.txt;*.log|" and makes "txt" the default extension.
// fileName is the proposal on entry and is changed only when the dialog ends with IDOK.
BOOL CDocManager::DoPromptFileName(CString& fileName, UINT, DWORD lFlags, BOOL bOpenFileDialog, CDocTemplate* pTemplate)
{
    // The filter lists the templates' document types (or only the given one), then all files.
    CString filter;
    CString defExt;
    for (CDocTemplate* t : m_templateList)
    {
        if (pTemplate && t != pTemplate)
            continue;
        CString name, ext;
        // A template without a filter name or extension gets no entry of its own; its files are
        // reached through "All Files".
        if (t->GetDocString(name, CDocTemplate::filterName) && t->GetDocString(ext, CDocTemplate::filterExt))
        {
            CString patterns;
            int start = 0;
            for (CString e = ext.Tokenize(";", start); !e.IsEmpty(); e = ext.Tokenize(";", start))
            {
                if (!patterns.IsEmpty())
                    patterns += ";";
                patterns += "*" + e;
                // Only the first extension found becomes the default, without its dot.
                if (defExt.IsEmpty())
                    defExt = e.Mid(1);
            }
            filter += name + "|" + patterns + "|";
        }
    }
    filter += "All Files (*.*)|*.*||";
    CFileDialog dlg(bOpenFileDialog, defExt.IsEmpty() ? nullptr : defExt.GetString(),
                    fileName.IsEmpty() ? nullptr : fileName.GetString(), lFlags | OFN_HIDEREADONLY, filter);
    if (bOpenFileDialog)
        dlg.m_ofn.Flags |= OFN_FILEMUSTEXIST;
    if (dlg.DoModal() != IDOK)
        return FALSE;
    fileName = dlg.GetPathName();
    return TRUE;
}

void CDocManager::OnFileOpen()
{
    CString fileName;
    if (!DoPromptFileName(fileName, 0, 0, TRUE, nullptr))
        return;
    // The application object gets the path first; the manager opens it directly only when there is
    // none.
    if (CWinApp* app = AfxGetApp())
        app->OpenDocumentFile(fileName);
    else
        OpenDocumentFile(fileName);
}

// ---------------------------------------------------------------------------------------------------------------
// The application's documents and printer

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (!m_pDocManager)
        m_pDocManager = new CDocManager;
    m_pDocManager->AddDocTemplate(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    return m_pDocManager ? m_pDocManager->GetFirstDocTemplatePosition() : nullptr;
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    return m_pDocManager ? m_pDocManager->GetNextDocTemplate(pos) : nullptr;
}

BOOL CWinApp::SaveAllModified()
{
    // Without a manager there is nothing to save, so the caller may go on.
    return m_pDocManager ? m_pDocManager->SaveAllModified() : TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    if (m_pDocManager)
        m_pDocManager->CloseAllDocuments(bEndSession);
}

int CWinApp::GetOpenDocumentCount()
{
    return m_pDocManager ? m_pDocManager->GetDocumentCount() : 0;
}

void CWinApp::OnFileNew()
{
    if (m_pDocManager)
        m_pDocManager->OnFileNew();
}

void CWinApp::OnFileOpen()
{
    if (m_pDocManager)
        m_pDocManager->OnFileOpen();
}

CDocument* CWinApp::OpenDocumentThroughTemplates(LPCTSTR lpszFileName)
{
    return m_pDocManager ? m_pDocManager->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::ReleaseDocumentsAndPrinter()
{
    delete m_pDocManager;
    m_pDocManager = nullptr;
    if (m_hDevMode)
        ::GlobalFree(m_hDevMode);
    if (m_hDevNames)
        ::GlobalFree(m_hDevNames);
    // Cleared so that a second call frees nothing twice and a later request makes new blocks.
    m_hDevMode = m_hDevNames = nullptr;
}

// Lends the application's own blocks, not copies: the caller must not free them. If only one block
// can be made it is kept for the next try, and pPrintDlg stays unchanged.
BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLG* pPrintDlg)
{
    if (!pPrintDlg)
        return FALSE;
    if (!m_hDevMode)
        m_hDevMode = quarnet::afx::MakeDevModeBlock(quarnet::gdi::PrinterSettings{});
    if (!m_hDevNames)
        m_hDevNames = quarnet::afx::MakeDevNamesBlock("", quarnet::gdi::kPdfPrinterName, "");
    if (!m_hDevMode || !m_hDevNames)
        return FALSE;
    pPrintDlg->hDevMode = m_hDevMode;
    pPrintDlg->hDevNames = m_hDevNames;
    return TRUE;
}

INT_PTR CWinApp::DoPrintDialog(CPrintDialog* pPD)
{
    if (!pPD)
        return IDCANCEL;
    GetPrinterDeviceDefaults(&pPD->m_pd);
    const INT_PTR answer = pPD->DoModal();
    // The dialog may have put new blocks in place: they are the application's printer now.
    if (answer == IDOK)
        SelectPrinter(pPD->m_pd.hDevNames, pPD->m_pd.hDevMode, TRUE);
    return answer;
}

// Takes over the handles it is given. Each is compared with the current one first, because a
// dialog that kept the block hands back the same handle, and freeing it would leave the
// application holding a dead one. With bFreeOld FALSE the old blocks are left to the caller.
void CWinApp::SelectPrinter(HANDLE hDevNames, HANDLE hDevMode, BOOL bFreeOld)
{
    if (hDevNames != m_hDevNames)
    {
        if (bFreeOld && m_hDevNames)
            ::GlobalFree(m_hDevNames);
        m_hDevNames = hDevNames;
    }
    if (hDevMode != m_hDevMode)
    {
        if (bFreeOld && m_hDevMode)
            ::GlobalFree(m_hDevMode);
        m_hDevMode = hDevMode;
    }
}

BOOL CWinApp::CreatePrinterDC(CDC& dc)
{
    PRINTDLG pd;
    if (!GetPrinterDeviceDefaults(&pd))
        return FALSE;
    HDC h = quarnet::gdi::CreatePrinterDC(quarnet::afx::SettingsFromBlocks(pd.hDevMode, pd.hDevNames));
    if (!h)
        return FALSE;
    // Until Attach succeeds the handle belongs to this function, hence the DeleteDC on failure;
    // afterwards dc owns it.
    if (!dc.Attach(h))
    {
        ::DeleteDC(h);
        return FALSE;
    }
    return TRUE;
}

void CWinApp::OnFilePrintSetup()
{
    CPrintDialog pd(TRUE);
    // The answer can be ignored, as DoPrintDialog has already stored an accepted choice.
    DoPrintDialog(&pd);
}
