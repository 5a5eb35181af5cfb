#pragma once
// COleServerDoc: the document of an OLE server. Embedded in a container it lives in the storage the
// container gives (OnNewEmbedding, OnOpenEmbedding) and saves there (OnSaveDocument without a path, or
// OnUpdateDocument); its embedded item (OnGetEmbeddedItem) draws it for the container. There is no
// container on this platform: the server logic is what runs, driven by code that stands in for one.

#include "afx/Ole.h"
#include "afx/OleLinkingDoc.h"

class COleServerItem;

class COleServerDoc : public COleLinkingDoc
{
    DECLARE_DYNAMIC(COleServerDoc)
public:
    COleServerDoc();
    ~COleServerDoc() override;

    BOOL IsEmbedded() const { return m_bEmbedded; }
    // The item that stands for the whole document, made by OnGetEmbeddedItem on first use.
    COleServerItem* GetEmbeddedItem();
    virtual COleServerItem* OnGetEmbeddedItem() = 0;

    // A container embeds a new object in lpStorage: the document starts new and keeps that storage.
    virtual void OnNewEmbedding(LPSTORAGE lpStorage);
    // A container opens the object saved in lpStorage.
    virtual void OnOpenEmbedding(LPSTORAGE lpStorage);
    virtual void OnSaveEmbedding(LPSTORAGE lpStorage);
    // The container closes the object: saved as the option says, then the document closes.
    virtual void OnClose(OLECLOSE dwCloseOption);
    virtual void OnShowViews(BOOL bVisible);
    virtual void OnSetHostNames(LPCTSTR lpszHost, LPCTSTR lpszHostObj);
    // Saves an embedded document into its storage and tells the items; FALSE when not embedded.
    virtual BOOL OnUpdateDocument();
    void UpdateAllItems(COleServerItem* pSender, LPARAM lHint = 0, CObject* pHint = nullptr,
                        DVASPECT nDrawAspect = DVASPECT_CONTENT);

    // Without a path (an embedded document) the document is saved into its storage.
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
    void OnCloseDocument() override;
    // The last client reference is gone: the document closes.
    void OnFinalRelease() override;

    CString m_strHostObj;
    BOOL m_bViewsShown = FALSE;

protected:
    COleServerItem* m_pEmbeddedItem = nullptr;
    BOOL m_bClosing = FALSE;
    void RemoveItem(CDocItem* pItem) override;
    friend class COleServerItem;
};
