/*
 * Holds at most one document in m_pOnlyDoc and runs every opening through it. The first opening
 * makes a document and a frame; a later one reuses both once SaveModified agrees. AddDocument and
 * RemoveDocument maintain the pointer that the enumeration reads. OpenDocumentFile depends on its
 * order: document, frame, content, then the first frame update.
 */
#include "afx/SingleDocTemplate.h"

#include "afx/Document.h"
#include "afx/FrameWnd.h"
#include "afx/MessageBox.h"
#include "afx/View.h"
#include "afx/WinApp.h"

IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    if (m_pOnlyDoc)
        CDocTemplate::RemoveDocument(m_pOnlyDoc);
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const
{
    // The position is a marker, not an address: 1 says the document is still to be fetched, null
    // that there is none.
    return m_pOnlyDoc ? reinterpret_cast<POSITION>(1) : nullptr;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const
{
    CDocument* doc = rPos == reinterpret_cast<POSITION>(1) ? m_pOnlyDoc : nullptr;
    // Clearing the position ends the caller's loop after one document.
    rPos = nullptr;
    return doc;
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc)
{
    // Adding the document already held passes this test; a second, different one is ignored.
    if (m_pOnlyDoc && m_pOnlyDoc != pDoc)
        return; // one document only
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc)
{
    if (pDoc != m_pOnlyDoc)
        return;
    CDocTemplate::RemoveDocument(pDoc);
    m_pOnlyDoc = nullptr;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString title;
    if (!GetDocString(title, docName) || title.IsEmpty())
        title = "Untitled";
    pDocument->SetTitle(title);
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bAddToMRU, BOOL bMakeVisible)
{
    CDocument* doc = m_pOnlyDoc;
    CFrameWnd* frame = nullptr;
    bool created = false;
    if (doc)
    {
        // The one document is reused once it agreed to let its data go.
        if (!doc->SaveModified())
            return nullptr;
        POSITION pos = doc->GetFirstViewPosition();
        if (CView* view = pos ? doc->GetNextView(pos) : nullptr)
            frame = view->GetParentFrame();
    }
    else
    {
        doc = CreateNewDocument();
        if (!doc)
        {
            AfxMessageBox("Failed to create empty document.", MB_ICONEXCLAMATION | MB_OK);
            return nullptr;
        }
        created = true;
    }
    if (!frame)
    {
        // Auto-delete is off while the frame is made, so that a failed creation cannot take the
        // document with it: the code below still uses doc and deletes it itself.
        const BOOL autoDelete = doc->m_bAutoDelete;
        doc->m_bAutoDelete = FALSE;
        frame = CreateNewFrame(doc, nullptr);
        doc->m_bAutoDelete = autoDelete;
        if (!frame)
        {
            AfxMessageBox("Failed to create the document's window.", MB_ICONEXCLAMATION | MB_OK);
            // A reused document stays alive; only one made by this call is deleted.
            if (created)
                delete doc;
            return nullptr;
        }
    }
    if (!lpszPathName)
    {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument())
        {
            if (created)
                frame->DestroyWindow();
            return nullptr;
        }
    }
    else
    {
        // Opening over the current document: it keeps its old path only until the load succeeded.
        const BOOL modified = doc->IsModified();
        // The load starts unmodified. If it fails on a reused document, the saved flag is put
        // back, so unsaved changes still count.
        doc->SetModifiedFlag(FALSE);
        if (!doc->OnOpenDocument(lpszPathName))
        {
            if (created)
                frame->DestroyWindow();
            else
                doc->SetModifiedFlag(modified);
            return nullptr;
        }
        doc->SetPathName(lpszPathName, bAddToMRU);
    }
    if (created)
    {
        // The first frame becomes the main window unless the application already has one.
        CWinApp* app = AfxGetApp();
        if (app && !app->m_pMainWnd)
            app->m_pMainWnd = frame;
    }
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}
