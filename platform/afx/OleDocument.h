#pragma once
// COleDocument: a document that can keep itself in a structured storage (the stream "Contents" of its root
// storage, written and read through Serialize) and holds document items (CDocItem, such as the server
// items of an OLE server document). With compound files on, its files are storages as well.

#include "afx/Document.h"
#include "com/Storage.h"

#include <vector>

class COleDocument;

class CDocItem : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocItem)
public:
    ~CDocItem() override; // leaves its document
    COleDocument* GetDocument() const { return m_pDocument; }
    virtual BOOL IsBlank() const { return FALSE; }
    // The document goes while the item is still in it: the base deletes the item.
    virtual void OnDocumentGone();

protected:
    CDocItem() = default;
    COleDocument* m_pDocument = nullptr;
    friend class COleDocument;
};

class COleDocument : public CDocument
{
    DECLARE_DYNAMIC(COleDocument)
public:
    COleDocument();
    ~COleDocument() override; // deletes the items still held, releases the root storage

    virtual void AddItem(CDocItem* pItem);
    virtual void RemoveItem(CDocItem* pItem);
    POSITION GetStartPosition() const;
    CDocItem* GetNextItem(POSITION& pos) const;

    void EnableCompoundFile(BOOL bEnable = TRUE) { m_bCompoundFile = bEnable; }
    // Writes the document (or pObject) through Serialize into the stream "Contents" of m_lpRootStg, or reads
    // it back; framework exceptions (archive, file) pass to the caller.
    void SaveToStorage(CObject* pObject = nullptr);
    void LoadFromStorage();

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
    void OnCloseDocument() override;
    void DeleteContents() override;

    IStorage* m_lpRootStg = nullptr;
    BOOL m_bCompoundFile = FALSE;
    BOOL m_bRemember = TRUE;

protected:
    std::vector<CDocItem*> m_docItemList;
    // Replaces the root storage (taking a reference to the new one, releasing the old one).
    void SetRootStorage(IStorage* lpStorage);
};
