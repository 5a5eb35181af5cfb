#pragma once
// COleLinkingDoc: an OLE document that clients may link to by its file. There is no running-object table
// here, so registering for links only records the name.

#include "afx/OleDocument.h"

class COleLinkingDoc : public COleDocument
{
    DECLARE_DYNAMIC(COleLinkingDoc)
public:
    COleLinkingDoc();
    ~COleLinkingDoc() override;

    BOOL Register(void* pFactory, LPCTSTR lpszPathName);
    void Revoke();
    BOOL IsRegistered() const { return m_bRegistered; }

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
    void OnCloseDocument() override;

protected:
    BOOL m_bRegistered = FALSE;
    CString m_strMoniker;
};
