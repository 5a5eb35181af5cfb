/*
 * Keeps a document's path, title, modified flag and views, and carries it through opening, saving
 * and closing. Save commands run through DoFileSave and DoSave to OnSaveDocument, which serializes
 * into a temporary file and then moves it over the target. AddView and RemoveView keep the view
 * list and the views' m_pDocument in step. Losing the last view closes a document that has
 * m_bAutoDelete set, and closing such a document deletes it, so callers must not touch it
 * afterwards.
 */
#include "afx/Document.h"

#include "afx/Archive.h"
#include "afx/DocManager.h"
#include "afx/DocTemplate.h"
#include "afx/FrameWnd.h"
#include "afx/ListPosition.h"
#include "afx/MessageBox.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "win/Exception.h"
#include "win/File.h"
#include "win/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <memory>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

namespace
{
// The file name part of a path, for the title.
CString FileTitleOf(LPCTSTR path)
{
    CString p = path;
    // ReverseFind gives -1 for a missing separator, so the larger result is the last one of either
    // kind: "C:\a/b.txt" has them at 2 and 4 and yields "b.txt".
    const int slash = std::max(p.ReverseFind('\\'), p.ReverseFind('/'));
    return slash >= 0 ? p.Mid(slash + 1) : p;
}
} // namespace

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    // A document going away leaves no view pointing at it.
    for (CView* v : m_viewList)
        v->m_pDocument = nullptr;
    // Cleared directly, since RemoveView would report the empty list and could start closing the
    // document again.
    m_viewList.clear();
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle)
{
    m_strTitle = lpszTitle ? lpszTitle : "";
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    m_strPathName = lpszPathName ? lpszPathName : "";
    // The title follows the path, so an empty path also empties the title; ClearPathName leaves it
    // alone.
    SetTitle(FileTitleOf(m_strPathName));
    if (bAddToMRU && !m_strPathName.IsEmpty())
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(m_strPathName);
}

void CDocument::ClearPathName()
{
    m_strPathName.Empty();
}

BOOL CDocument::IsModified()
{
    return m_bModified;
}

void CDocument::SetModifiedFlag(BOOL bModified)
{
    m_bModified = bModified;
}

void CDocument::AddView(CView* pView)
{
    // A view listed twice would be updated twice and still be listed after one RemoveView.
    if (!pView || std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end())
        return;
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

// May delete this document when the last view goes.
void CDocument::RemoveView(CView* pView)
{
    auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
    if (it == m_viewList.end())
        return;
    m_viewList.erase(it);
    pView->m_pDocument = nullptr;
    OnChangedViewList();
}

POSITION CDocument::GetFirstViewPosition() const
{
    return quarnet::afx::FirstPosition(m_viewList);
}

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    return quarnet::afx::NextInList(m_viewList, rPosition);
}

// Updates the listed views except pSender; null leaves none out. The check against the live list
// compares pointers only, so a view that has been deleted is not touched.
void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // A view may close the document's other views while it updates; work on a copy and skip the gone.
    const std::vector<CView*> views = m_viewList;
    for (CView* v : views)
        if (v != pSender && std::find(m_viewList.begin(), m_viewList.end(), v) != m_viewList.end())
            v->OnUpdate(pSender, lHint, pHint);
}

void CDocument::OnChangedViewList()
{
    if (m_viewList.empty() && m_bAutoDelete)
    {
        OnCloseDocument();
        // The document may be deleted by now, so no member can be used after the call.
        return;
    }
    UpdateFrameCounts();
}

// Two views in one frame count once, and hidden views do not count. A single frame gets number 0,
// three frames get 1, 2 and 3.
void CDocument::UpdateFrameCounts()
{
    // Frames of this document, in view order.
    std::vector<CFrameWnd*> frames;
    for (CView* v : m_viewList)
        if (v->m_hWnd && ::IsWindowVisible(v->m_hWnd))
            if (CFrameWnd* f = v->GetParentFrame(); f && std::find(frames.begin(), frames.end(), f) == frames.end())
                frames.push_back(f);
    const int n = static_cast<int>(frames.size());
    int number = 1;
    for (CFrameWnd* f : frames)
    {
        f->m_nWindow = n == 1 ? 0 : number++;
        f->OnUpdateFrameTitle(TRUE);
    }
}

// Overrides free the document's data here. It runs before a new or loaded document, after a failed
// load and on closing, so it must cope with a document that is already empty.
void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The caller owns the returned file and gives it back through ReleaseFile. On failure the result
// is null and the reason is in pError.
CFile* CDocument::GetFile(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    auto file = std::make_unique<CFile>();
    if (!file->Open(lpszFileName, nOpenFlags, pError))
        return nullptr;
    return file.release();
}

void CDocument::ReleaseFile(CFile* pFile, BOOL bAbort)
{
    if (!pFile)
        return;
    if (bAbort)
        pFile->Abort();
    else
        pFile->Close();
    delete pFile;
}

// Prefers the exception's own text and falls back to a general message with the path. The
// exception stays the caller's to delete.
void CDocument::ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving, UINT)
{
    CString text;
    if (e)
    {
        char buffer[512] = {};
        if (e->GetErrorMessage(buffer, sizeof(buffer)))
            text = buffer;
    }
    if (text.IsEmpty())
        text.Format(bSaving ? "Failed to save document \"%s\"." : "Failed to open document \"%s\".",
                    lpszPathName ? lpszPathName : "");
    AfxMessageBox(text, MB_ICONEXCLAMATION | MB_OK);
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName)
{
    CFileException fe;
    CFile* file = GetFile(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe);
    if (!file)
    {
        ReportSaveLoadException(lpszPathName, &fe, FALSE, 0);
        return FALSE;
    }
    // Only after the file has opened, so a missing file leaves the present contents alone.
    DeleteContents();
    SetModifiedFlag(TRUE); // dirty while loading, so a failure leaves it marked
    try
    {
        CArchive ar(file, CArchive::load);
        ar.m_pDocument = this;
        ar.m_bForceFlat = FALSE;
        Serialize(ar);
        ar.Close();
        ReleaseFile(file, FALSE);
    }
    catch (CException* e)
    {
        ReleaseFile(file, TRUE);
        // Drops what was read before the failure.
        DeleteContents();
        ReportSaveLoadException(lpszPathName, e, FALSE, 0);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// For "a.txt" the data goes to "a.txt.saving" in the same folder, and modeCreate empties a
// leftover of that name. The path name is not changed here; DoSave does that.
BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    // Written beside the target first, so that a failed save leaves the old file as it was.
    const CString target = lpszPathName;
    const CString temporary = target + ".saving";
    CFileException fe;
    CFile* file = GetFile(temporary, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe);
    if (!file)
    {
        // The message should name the file the user chose, not the temporary one.
        fe.m_strFileName = target;
        ReportSaveLoadException(lpszPathName, &fe, TRUE, 0);
        return FALSE;
    }
    try
    {
        CArchive ar(file, CArchive::store);
        ar.m_pDocument = this;
        Serialize(ar);
        // The archive buffers its writes, so it must be closed while the file is still open.
        ar.Close();
        ReleaseFile(file, FALSE);
    }
    catch (CException* e)
    {
        // The file is closed before DeleteFile, as Windows does not delete a file held open
        // without delete sharing.
        ReleaseFile(file, TRUE);
        ::DeleteFile(temporary);
        ReportSaveLoadException(lpszPathName, e, TRUE, 0);
        e->Delete();
        return FALSE;
    }
    if (!::MoveFileEx(temporary, target, MOVEFILE_REPLACE_EXISTING))
    {
        ::DeleteFile(temporary);
        CFileException moveError(CFileException::accessDenied, -1, target);
        ReportSaveLoadException(lpszPathName, &moveError, TRUE, 0);
        return FALSE;
    }
    // Reached only after the move, so a failed save still asks about the changes later.
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Closes without asking; callers that care about changes use SaveModified first.
void CDocument::OnCloseDocument()
{
    // Destroying the frames removes the views, which would close this document again: hold it.
    const BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;
    while (!m_viewList.empty())
    {
        // Starts from the front each time because destroying a frame can remove several views at
        // once. Each pass must take at least this view off the list or the loop would not end.
        CView* view = m_viewList.front();
        CFrameWnd* frame = view->GetParentFrame();
        if (frame && ::IsWindow(frame->m_hWnd))
        {
            PreCloseFrame(frame);
            frame->DestroyWindow();
        }
        else if (view->m_hWnd && ::IsWindow(view->m_hWnd))
            view->DestroyWindow();
        // A view that is still listed after its window went is dropped here.
        if (!m_viewList.empty() && m_viewList.front() == view)
            RemoveView(view);
    }
    // Restored before the test below, which must see the original setting. A document without it
    // survives, empty and without views.
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

void CDocument::PreCloseFrame(CFrameWnd*) {}

BOOL CDocument::CanCloseFrame(CFrameWnd* pFrame)
{
    // Another frame of this document still shows it: no question.
    for (CView* v : m_viewList)
        if (CFrameWnd* f = v->GetParentFrame(); f && f != pFrame)
            return TRUE;
    return SaveModified();
}

// TRUE means the caller may go on: nothing was modified, the save worked, or the user chose No.
// FALSE means Cancel, a failed save or a cancelled file dialog.
BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    if (name.IsEmpty())
        name = "Untitled";
    CString prompt;
    prompt.Format("Save changes to %s?", name.GetString());
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION))
    {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

BOOL CDocument::DoFileSave()
{
    // A file that does not exist yet is saved to its path; a read-only one goes to Save As.
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass the read-only test, so it is ruled
    // out first.
    if (m_strPathName.IsEmpty() || (::GetFileAttributes(m_strPathName) != INVALID_FILE_ATTRIBUTES &&
                                    (::GetFileAttributes(m_strPathName) & FILE_ATTRIBUTE_READONLY)))
        return DoSave(nullptr);
    return DoSave(m_strPathName);
}

// An empty path asks for a name. With bReplace FALSE the document keeps its own path and title
// after writing to the other file.
BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    CString path = lpszPathName ? lpszPathName : "";
    if (path.IsEmpty())
    {
        // Save As: the file dialog proposes the title with the template's extension.
        CString proposed = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
        CString ext;
        if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty() &&
            proposed.Find('.') < 0)
        {
            // Only the first extension is added: "Report" with ".txt;.log" becomes "Report.txt". A
            // name with a dot is left as it is.
            const int semi = ext.Find(';');
            proposed += semi >= 0 ? ext.Left(semi) : ext;
        }
        CWinApp* app = AfxGetApp();
        // Without a manager there is no dialog to ask with, which counts as cancelled.
        if (!app || !app->m_pDocManager ||
            !app->m_pDocManager->DoPromptFileName(proposed, 0, 0x2 /* overwrite prompt */, FALSE, m_pDocTemplate))
            return FALSE;
        path = proposed;
    }
    if (!OnSaveDocument(path))
        return FALSE;
    // Set only after a successful save, so a failed Save As keeps the old name.
    if (bReplace)
        SetPathName(path);
    return TRUE;
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Commands the document does not handle go on to its template.
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    // Stays last, because the document may delete itself here.
    OnCloseDocument();
}

void CDocument::OnFileSave()
{
    DoFileSave();
}

void CDocument::OnFileSaveAs()
{
    // Null forces the file dialog even when the document has a path.
    DoSave(nullptr);
}
