/*
 * Ties an item to its server document from construction on, counts the changes it is told of, and
 * lets the embedded item serialize the whole document.
 */
#include "afx/OleServerItem.h"

#include "afx/OleServerDoc.h"

IMPLEMENT_DYNAMIC(COleServerItem, CDocItem)

COleServerItem::COleServerItem(COleServerDoc* pServerDoc, BOOL bAutoDelete) : m_bAutoDelete(bAutoDelete)
{
    if (pServerDoc)
        pServerDoc->AddItem(this);
}

COleServerItem::~COleServerItem() = default;

COleServerDoc* COleServerItem::GetDocument() const
{
    return static_cast<COleServerDoc*>(m_pDocument);
}

BOOL COleServerItem::IsLinkedItem() const
{
    const COleServerDoc* doc = GetDocument();
    // An item counts as linked unless it is the document's cached embedded item; without a
    // document the answer is FALSE, so Serialize checks for the document separately.
    return doc && doc->m_pEmbeddedItem != this;
}

BOOL COleServerItem::OnGetExtent(DVASPECT, CSize&)
{
    return FALSE;
}

void COleServerItem::OnUpdate(COleServerItem*, LPARAM, CObject*, DVASPECT nDrawAspect)
{
    NotifyChanged(nDrawAspect);
}

void COleServerItem::NotifyChanged(DVASPECT)
{
    ++m_nChanges;
}

void COleServerItem::Serialize(CArchive& ar)
{
    if (!IsLinkedItem())
        if (COleServerDoc* doc = GetDocument())
            doc->Serialize(ar);
}

void COleServerItem::OnDocumentGone()
{
    // Cleared first so that the destructor does not call back into the document.
    m_pDocument = nullptr;
    if (m_bAutoDelete)
        delete this;
}
