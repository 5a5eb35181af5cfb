/*
 * Ties a document class to its frame and view classes, creates them from their runtime classes and
 * rates how well a file suits the type. Derived templates supply the list of open documents and
 * the OpenDocumentFile overload with three arguments; the matching, saving and closing here walk
 * that list. The type's strings are loaded once from m_nIDResource, and their extension part
 * decides whether a file is native.
 */
#include "afx/DocTemplate.h"

#include "afx/Document.h"
#include "afx/FrameWnd.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/View.h"
#include "afx/WinApp.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::LoadTemplate()
{
    if (m_strDocStrings.IsEmpty())
        AfxLoadString(m_nIDResource, m_strDocStrings);
}

// Sets only the back pointer; the base class keeps no list.
void CDocTemplate::AddDocument(CDocument* pDoc)
{
    if (pDoc)
        pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    // A document that has since been given to another template keeps its new pointer.
    if (pDoc && pDoc->m_pDocTemplate == this)
        pDoc->m_pDocTemplate = nullptr;
}

// Steps over one newline per index, so the enum order must match the resource. In
// "A\nB\n\nText\n.txt", filterName (3) moves start to 2, 4 and 5 and yields "Text", while
// fileNewName (2) is empty and gives FALSE.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    rString.Empty();
    int start = 0;
    for (int i = 0; i <= static_cast<int>(index); ++i)
    {
        const int nl = m_strDocStrings.Find('\n', start);
        const CString part = nl >= 0 ? m_strDocStrings.Mid(start, nl - start) : m_strDocStrings.Mid(start);
        if (i == static_cast<int>(index))
        {
            rString = part;
            break;
        }
        if (nl < 0)
            return FALSE;
        start = nl + 1;
    }
    return !rString.IsEmpty();
}

// Open documents are checked before extensions because yesAlreadyOpen outranks the rest. Untitled
// documents have no path and are passed over.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    if (!lpszPathName)
        return noAttempt;
    const CString path = lpszPathName;
    for (POSITION pos = GetFirstDocPosition(); pos;)
    {
        CDocument* doc = GetNextDoc(pos);
        if (doc && !doc->GetPathName().IsEmpty() && doc->GetPathName().CompareNoCase(path) == 0)
        {
            rpDocMatch = doc;
            return yesAlreadyOpen;
        }
    }
    // Native when the file's extension is one of the type's (";"-separated, ".ext" each).
    CString exts;
    if (GetDocString(exts, filterExt))
    {
        int start = 0;
        for (CString e = exts.Tokenize(";", start); !e.IsEmpty(); e = exts.Tokenize(";", start))
        {
            e.Trim();
            // "*.txt" and ".txt" count as the same extension.
            if (e.Left(1) == "*")
                e = e.Mid(1);
            if (path.GetLength() >= e.GetLength() && path.Right(e.GetLength()).CompareNoCase(e) == 0)
                return yesAttemptNative;
        }
    }
    // A path is never rated lower than this here, so a file of unknown type still finds a
    // template.
    return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    CObject* made = m_pDocClass->CreateObject();
    auto* doc = dynamic_cast<CDocument*>(made);
    // Also reached when CreateObject returned null; deleting null does nothing.
    if (!doc)
    {
        delete made;
        return nullptr;
    }
    AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    if (!m_pFrameClass)
        return nullptr;
    // The context lives on this stack frame, so it is valid only while LoadFrame runs.
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CObject* made = m_pFrameClass->CreateObject();
    auto* frame = dynamic_cast<CFrameWnd*>(made);
    if (!frame)
    {
        delete made;
        return nullptr;
    }
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr; // a frame whose window failed has deleted itself
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    if (pFrame)
        pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

BOOL CDocTemplate::SaveAllModified()
{
    std::vector<CDocument*> docs;
    for (POSITION pos = GetFirstDocPosition(); pos;)
        docs.push_back(GetNextDoc(pos));
    for (CDocument* doc : docs)
        if (!doc->SaveModified())
            return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    // Works on a copy: closing can delete a document, whose destructor calls RemoveDocument while
    // the list would still be being walked.
    std::vector<CDocument*> docs;
    for (POSITION pos = GetFirstDocPosition(); pos;)
        docs.push_back(GetNextDoc(pos));
    for (CDocument* doc : docs)
        doc->OnCloseDocument();
}

// The second argument here is visibility, while in CDocManager::OpenDocumentFile it is the recent
// file flag.
CDocument* CDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    return OpenDocumentFile(lpszPathName, TRUE, bMakeVisible);
}

void CDocTemplate::SetServerInfo(UINT nIDOleEmbedding, UINT, CRuntimeClass* pOleFrameClass,
                                 CRuntimeClass* pOleViewClass)
{
    m_nIDServerResource = nIDOleEmbedding;
    m_pOleFrameClass = pOleFrameClass;
    m_pOleViewClass = pOleViewClass;
}

void CDocTemplate::SetContainerInfo(UINT nIDOleInPlaceContainer)
{
    m_nIDEmbeddingResource = nIDOleInPlaceContainer;
}
