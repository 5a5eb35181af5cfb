/*
 * Loads and saves a document through a structured storage and keeps the list of its items. With
 * compound files on, a path is opened or created as a storage, that storage becomes the root, and
 * Serialize then runs over its "Contents" stream; otherwise the base class handles the file. The
 * root is reference counted and is replaced here through SetRootStorage. Item and document point
 * at each other, so both links are set and cleared together.
 */
#include "afx/OleDocument.h"

#include "afx/Archive.h"
#include "afx/ListPosition.h"
#include "afx/OleStreamFile.h"
#include "win/CodePage.h"
#include "win/Exception.h"

#include <algorithm>
#include <string>

IMPLEMENT_DYNAMIC(CDocItem, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDocument, CDocument)

namespace
{
std::u16string WidePath(LPCTSTR path)
{
    const std::string utf8 = path ? path : "";
    std::u16string out;
    // The length -1 makes the count include the closing zero: "abc" gives n = 4, the buffer gets 4
    // units and is then cut to 3. A null or empty path gives n = 1 and so an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return out;
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

} // namespace

CDocItem::~CDocItem()
{
    if (m_pDocument)
        m_pDocument->RemoveItem(this);
}

void CDocItem::OnDocumentGone()
{
    // With the link cleared, the destructor does not call RemoveItem on a document that is being
    // destroyed.
    m_pDocument = nullptr;
    delete this;
}

COleDocument::COleDocument() = default;

COleDocument::~COleDocument()
{
    while (!m_docItemList.empty())
    {
        // The item leaves the list before it is told, so the loop ends even when an override of
        // OnDocumentGone does not delete the item.
        CDocItem* item = m_docItemList.front();
        m_docItemList.erase(m_docItemList.begin());
        item->m_pDocument = nullptr;
        item->OnDocumentGone();
    }
    SetRootStorage(nullptr);
}

void COleDocument::SetRootStorage(IStorage* lpStorage)
{
    // The new reference is taken before the old one is released. Setting the same storage again
    // with a count of 1 then goes 1, 2, 1 and never reaches 0.
    if (lpStorage)
        lpStorage->AddRef();
    if (m_lpRootStg)
        m_lpRootStg->Release();
    m_lpRootStg = lpStorage;
}

void COleDocument::AddItem(CDocItem* pItem)
{
    if (!pItem || std::find(m_docItemList.begin(), m_docItemList.end(), pItem) != m_docItemList.end())
        return;
    m_docItemList.push_back(pItem);
    pItem->m_pDocument = this;
}

// Only unlinks the item and does not delete it; an item that is not in the list is left as it is.
void COleDocument::RemoveItem(CDocItem* pItem)
{
    auto it = std::find(m_docItemList.begin(), m_docItemList.end(), pItem);
    if (it == m_docItemList.end())
        return;
    m_docItemList.erase(it);
    pItem->m_pDocument = nullptr;
}

POSITION COleDocument::GetStartPosition() const
{
    return quarnet::afx::FirstPosition(m_docItemList);
}

CDocItem* COleDocument::GetNextItem(POSITION& pos) const
{
    return quarnet::afx::NextInList(m_docItemList, pos);
}

void COleDocument::SaveToStorage(CObject* pObject)
{
    if (!m_lpRootStg)
        AfxThrowFileException(CFileException::invalidFile);
    COleStreamFile file;
    CFileException fe;
    if (!file.CreateStream(m_lpRootStg, "Contents", CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate,
                           &fe))
        AfxThrowFileException(CFileException::accessDenied, -1, "Contents");
    // The archive does not flush when it is destroyed, so nothing more is written while an
    // exception from Serialize unwinds. A normal save therefore needs the explicit Close.
    CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    ar.m_pDocument = this;
    ar.m_bForceFlat = FALSE;
    if (pObject)
        pObject->Serialize(ar);
    else
        Serialize(ar);
    // The archive closes first because it still writes its buffer into the file.
    ar.Close();
    file.Close();
}

void COleDocument::LoadFromStorage()
{
    if (!m_lpRootStg)
        AfxThrowFileException(CFileException::invalidFile);
    COleStreamFile file;
    CFileException fe;
    if (!file.OpenStream(m_lpRootStg, "Contents", CFile::modeRead | CFile::shareExclusive, &fe))
        AfxThrowFileException(CFileException::fileNotFound, -1, "Contents");
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    ar.m_pDocument = this;
    ar.m_bForceFlat = FALSE;
    Serialize(ar);
    ar.Close();
    file.Close();
}

BOOL COleDocument::OnNewDocument()
{
    return CDocument::OnNewDocument();
}

BOOL COleDocument::OnOpenDocument(LPCTSTR lpszPathName)
{
    if (!m_bCompoundFile)
        return CDocument::OnOpenDocument(lpszPathName);
    IStorage* storage = nullptr;
    if (FAILED(StgOpenStorage(WidePath(lpszPathName).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                              &storage)))
    {
        CFileException fe(CFileException::fileNotFound, -1, lpszPathName);
        ReportSaveLoadException(lpszPathName, &fe, FALSE, 0);
        return FALSE;
    }
    // The old contents go only once the storage is open, so a path that cannot be opened leaves
    // the current document untouched.
    DeleteContents();
    SetRootStorage(storage);
    // SetRootStorage took its own reference; this gives back the one from StgOpenStorage.
    storage->Release();
    try
    {
        LoadFromStorage();
    }
    catch (CException* e)
    {
        // Serialize may have stopped halfway, so the partly read contents are dropped before the
        // error is reported.
        DeleteContents();
        ReportSaveLoadException(lpszPathName, e, FALSE, 0);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL COleDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    if (!m_bCompoundFile)
        return CDocument::OnSaveDocument(lpszPathName);
    IStorage* storage = nullptr;
    if (FAILED(StgCreateDocfile(WidePath(lpszPathName).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                &storage)))
    {
        CFileException fe(CFileException::accessDenied, -1, lpszPathName);
        ReportSaveLoadException(lpszPathName, &fe, TRUE, 0);
        return FALSE;
    }
    IStorage* previous = m_lpRootStg;
    // This extra reference keeps the old root alive while the new one takes its place. From a
    // count of 1 it goes to 2, back to 1 when the root is replaced, to 2 again if the root is
    // restored, and to 1 after the final Release.
    if (previous)
        previous->AddRef();
    SetRootStorage(storage);
    storage->Release();
    BOOL ok = TRUE;
    try
    {
        SaveToStorage();
        // A failed commit is thrown so that it takes the same path as a failed write: report, then
        // return to the previous root.
        if (FAILED(m_lpRootStg->Commit(0)))
            AfxThrowFileException(CFileException::diskFull, -1, lpszPathName);
    }
    catch (CException* e)
    {
        ReportSaveLoadException(lpszPathName, e, TRUE, 0);
        e->Delete();
        ok = FALSE;
    }
    // The document keeps the storage it was loaded from unless it is to remember the new one.
    if (!m_bRemember || !ok)
        SetRootStorage(previous);
    if (previous)
        previous->Release();
    if (ok)
        SetModifiedFlag(FALSE);
    return ok;
}

void COleDocument::OnCloseDocument()
{
    CDocument::OnCloseDocument();
}

void COleDocument::DeleteContents()
{
    CDocument::DeleteContents();
}
