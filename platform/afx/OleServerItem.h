#pragma once
// COleServerItem: what an OLE server shows of its document to a container: its extent and its drawing,
// and its data (Serialize, by default the document's). The document tells its items of changes
// (COleServerDoc::UpdateAllItems), and they tell the container (NotifyChanged).

#include "afx/Ole.h"
#include "afx/OleDocument.h"
#include "gdi/DC.h"
#include "win/Geometry.h"

class COleServerDoc;

class COleServerItem : public CDocItem
{
    DECLARE_DYNAMIC(COleServerItem)
public:
    COleServerItem(COleServerDoc* pServerDoc, BOOL bAutoDelete);
    ~COleServerItem() override;

    COleServerDoc* GetDocument() const;
    BOOL IsLinkedItem() const;
    virtual BOOL OnDraw(CDC* pDC, CSize& rSize) = 0;
    // The size of the item in 0.01 mm for an aspect; the base knows none (FALSE).
    virtual BOOL OnGetExtent(DVASPECT dwDrawAspect, CSize& rSize);
    virtual void OnUpdate(COleServerItem* pSender, LPARAM lHint, CObject* pHint, DVASPECT nDrawAspect);
    // Tells the container that the item changed (counted, since there is no container here).
    void NotifyChanged(DVASPECT nDrawAspect = DVASPECT_CONTENT);
    int GetChangeCount() const { return m_nChanges; }
    // The embedded item stores its document's data.
    void Serialize(CArchive& ar) override;
    // An item the document does not own (no auto-delete) only leaves it.
    void OnDocumentGone() override;

    BOOL m_bAutoDelete;

protected:
    int m_nChanges = 0;
};
