/*
 * Runs a document for a container, whose storage becomes the root storage that loading and saving
 * without a path use. An update saves into that storage and then tells the server items; a close
 * saves as its option asks and ends in OnCloseDocument. The embedded item is made once and cached
 * until it leaves the document.
 */
#include "afx/OleServerDoc.h"

#include "afx/OleServerItem.h"
#include "win/Exception.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(COleServerDoc, COleLinkingDoc)

COleServerDoc::COleServerDoc() = default;

COleServerDoc::~COleServerDoc() = default;

COleServerItem* COleServerDoc::GetEmbeddedItem()
{
    if (!m_pEmbeddedItem)
        m_pEmbeddedItem = OnGetEmbeddedItem();
    return m_pEmbeddedItem;
}

void COleServerDoc::RemoveItem(CDocItem* pItem)
{
    // An item being deleted also comes through here. Clearing the cached pointer keeps it from
    // dangling and lets GetEmbeddedItem ask for a new item.
    if (pItem == m_pEmbeddedItem)
        m_pEmbeddedItem = nullptr;
    COleLinkingDoc::RemoveItem(pItem);
}

void COleServerDoc::OnNewEmbedding(LPSTORAGE lpStorage)
{
    if (!lpStorage)
        AfxThrowOleException(E_INVALIDARG);
    // The root is set before OnNewDocument runs, so an override can already use the storage.
    SetRootStorage(lpStorage);
    m_bEmbedded = TRUE;
    if (!OnNewDocument())
        AfxThrowOleException(E_FAIL);
    SetModifiedFlag(FALSE);
}

void COleServerDoc::OnOpenEmbedding(LPSTORAGE lpStorage)
{
    if (!lpStorage)
        AfxThrowOleException(E_INVALIDARG);
    SetRootStorage(lpStorage);
    m_bEmbedded = TRUE;
    DeleteContents();
    // LoadFromStorage may throw; the document then stays marked as modified, and the mark is
    // cleared only after a complete read.
    SetModifiedFlag(TRUE);
    LoadFromStorage();
    SetModifiedFlag(FALSE);
}

void COleServerDoc::OnSaveEmbedding(LPSTORAGE lpStorage)
{
    if (!lpStorage)
        AfxThrowOleException(E_INVALIDARG);
    // Saved into the given storage; the document's own storage stays its root, also when saving fails.
    IStorage* own = m_lpRootStg;
    // SetRootStorage releases the own storage, so this reference keeps it alive until it is the
    // root again. Both ways out of the function release it.
    if (own)
        own->AddRef();
    SetRootStorage(lpStorage);
    try
    {
        SaveToStorage();
        lpStorage->Commit(0);
    }
    catch (...)
    {
        SetRootStorage(own);
        if (own)
            own->Release();
        throw;
    }
    SetRootStorage(own);
    if (own)
        own->Release();
    // The own root is back by now. After saving into a different storage the own one still lacks
    // the changes, so the document stays modified.
    if (lpStorage == m_lpRootStg)
        SetModifiedFlag(FALSE);
}

BOOL COleServerDoc::OnSaveDocument(LPCTSTR lpszPathName)
{
    if (lpszPathName && *lpszPathName)
        return COleLinkingDoc::OnSaveDocument(lpszPathName);
    // An embedded document saves into its storage.
    if (!m_lpRootStg)
        return FALSE;
    try
    {
        SaveToStorage();
        if (FAILED(m_lpRootStg->Commit(0)))
            return FALSE;
    }
    catch (CException* e)
    {
        ReportSaveLoadException(m_strTitle, e, TRUE, 0);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL COleServerDoc::OnUpdateDocument()
{
    if (!IsEmbedded() || !m_lpRootStg)
        return FALSE;
    // The null path selects the branch that saves into the root storage. Items are told only after
    // that save succeeded.
    if (!OnSaveDocument(nullptr))
        return FALSE;
    UpdateAllItems(nullptr);
    return TRUE;
}

void COleServerDoc::UpdateAllItems(COleServerItem* pSender, LPARAM lHint, CObject* pHint, DVASPECT nDrawAspect)
{
    // An item may leave the document while it is told: work on a copy and skip the ones gone.
    const std::vector<CDocItem*> items = m_docItemList;
    for (CDocItem* item : items)
    {
        if (std::find(m_docItemList.begin(), m_docItemList.end(), item) == m_docItemList.end())
            continue;
        // The sender already knows of its change and is skipped; a null sender skips no server
        // item.
        if (auto* serverItem = dynamic_cast<COleServerItem*>(item); serverItem && serverItem != pSender)
            serverItem->OnUpdate(pSender, lHint, pHint, nDrawAspect);
    }
}

void COleServerDoc::OnClose(OLECLOSE dwCloseOption)
{
    switch (dwCloseOption)
    {
    case OLECLOSE_SAVEIFDIRTY:
        if (IsModified() && IsEmbedded())
            OnUpdateDocument();
        break;
    case OLECLOSE_PROMPTSAVE:
        // When SaveModified returns FALSE the close is called off and the document stays open. The
        // default case closes without saving.
        if (!SaveModified())
            return;
        break;
    default:
        break;
    }
    OnCloseDocument();
}

void COleServerDoc::OnShowViews(BOOL bVisible)
{
    m_bViewsShown = bVisible;
}

void COleServerDoc::OnSetHostNames(LPCTSTR, LPCTSTR lpszHostObj)
{
    m_strHostObj = lpszHostObj ? lpszHostObj : "";
    UpdateFrameCounts();
}

void COleServerDoc::OnCloseDocument()
{
    // Closing can lead back here before it has finished; the flag lets the base class run only
    // once. After the base call no member may be touched.
    if (m_bClosing)
        return;
    m_bClosing = TRUE;
    COleLinkingDoc::OnCloseDocument(); // may delete this
}

void COleServerDoc::OnFinalRelease()
{
    // The last client is gone: the document closes (and goes).
    m_bAutoDelete = TRUE;
    OnCloseDocument();
}
