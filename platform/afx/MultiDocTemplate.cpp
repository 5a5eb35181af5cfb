/*
 * Creates documents together with their frames and keeps a list of the open ones. OpenDocumentFile
 * makes the document, then its frame, then fills the document from a path or as a new one, and
 * only then runs the first update of the views. Each failure on the way undoes what was built and
 * returns null. The list holds plain pointers and does not own the documents, whereas the menu and
 * accelerator table are released by the destructor.
 */
#include "afx/MultiDocTemplate.h"

#include "afx/Document.h"
#include "afx/FrameWnd.h"
#include "afx/ListPosition.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                     CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

// The loop calls the base RemoveDocument because this class's own version would erase from
// m_docList while it is being walked.
CMultiDocTemplate::~CMultiDocTemplate()
{
    // Documents still open lose their template (they are closed by the application before this).
    for (CDocument* doc : m_docList)
        CDocTemplate::RemoveDocument(doc);
    if (m_hMenuShared && ::IsMenu(m_hMenuShared))
        ::DestroyMenu(m_hMenuShared);
    if (m_hAccelTable)
        ::DestroyAcceleratorTable(m_hAccelTable);
}

void CMultiDocTemplate::LoadTemplate()
{
    CDocTemplate::LoadTemplate();
    // The null checks let LoadTemplate run again without loading a second copy and losing the
    // first handle.
    if (!m_hMenuShared)
        m_hMenuShared = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDResource));
    if (!m_hAccelTable)
        m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDResource));
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const
{
    return quarnet::afx::FirstPosition(m_docList);
}

CDocument* CMultiDocTemplate::GetNextDoc(POSITION& rPos) const
{
    return quarnet::afx::NextInList(m_docList, rPos);
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc)
{
    // A document already listed is ignored, so it appears once when the list is walked.
    if (!pDoc || std::find(m_docList.begin(), m_docList.end(), pDoc) != m_docList.end())
        return;
    CDocTemplate::AddDocument(pDoc);
    m_docList.push_back(pDoc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* pDoc)
{
    CDocTemplate::RemoveDocument(pDoc);
    m_docList.erase(std::remove(m_docList.begin(), m_docList.end(), pDoc), m_docList.end());
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString title;
    if (!GetDocString(title, docName) || title.IsEmpty())
        title = "Untitled";
    CString numbered;
    // The count rises only after OnNewDocument succeeds, so a failed attempt leaves its number for
    // the next: with a count of 0 the title ends in 1 until one succeeds.
    numbered.Format("%s%u", title.GetString(), m_nUntitledCount + 1);
    pDocument->SetTitle(numbered);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bAddToMRU, BOOL bMakeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (!doc)
    {
        AfxMessageBox("Failed to create empty document.", MB_ICONEXCLAMATION | MB_OK);
        return nullptr;
    }
    // The document must outlive its frame's creation even though it has no view yet.
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE;
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame)
    {
        AfxMessageBox("Failed to create the document's window.", MB_ICONEXCLAMATION | MB_OK);
        // Without a frame there is no last view to take the document along, so it is deleted
        // directly.
        delete doc;
        return nullptr;
    }
    if (!lpszPathName)
    {
        SetDefaultTitle(doc);
        if (!bMakeVisible)
            doc->m_bEmbedded = TRUE;
        if (!doc->OnNewDocument())
        {
            frame->DestroyWindow();
            return nullptr;
        }
        ++m_nUntitledCount;
    }
    else
    {
        if (!doc->OnOpenDocument(lpszPathName))
        {
            // The document's frame goes with it (and the document with its last view).
            frame->DestroyWindow();
            return nullptr;
        }
        // Set only after a successful load, so a file that fails to open is not passed on for the
        // recent-file list.
        doc->SetPathName(lpszPathName, bAddToMRU);
    }
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}
