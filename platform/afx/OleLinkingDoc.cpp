/*
 * Keeps the recorded link name in step with the document's file: it is dropped before a new, open
 * or close, and recorded after an open or a save that succeeded.
 */
#include "afx/OleLinkingDoc.h"

IMPLEMENT_DYNAMIC(COleLinkingDoc, COleDocument)

COleLinkingDoc::COleLinkingDoc() = default;

COleLinkingDoc::~COleLinkingDoc()
{
    Revoke();
}

BOOL COleLinkingDoc::Register(void*, LPCTSTR lpszPathName)
{
    m_strMoniker = lpszPathName ? lpszPathName : "";
    // An empty or null path leaves the document unregistered, although the call still returns
    // TRUE.
    m_bRegistered = !m_strMoniker.IsEmpty();
    return TRUE;
}

void COleLinkingDoc::Revoke()
{
    m_bRegistered = FALSE;
    m_strMoniker.Empty();
}

BOOL COleLinkingDoc::OnNewDocument()
{
    Revoke();
    return COleDocument::OnNewDocument();
}

BOOL COleLinkingDoc::OnOpenDocument(LPCTSTR lpszPathName)
{
    // Revoked first, so a failed open does not leave the former name registered.
    Revoke();
    if (!COleDocument::OnOpenDocument(lpszPathName))
        return FALSE;
    Register(nullptr, lpszPathName);
    return TRUE;
}

BOOL COleLinkingDoc::OnSaveDocument(LPCTSTR lpszPathName)
{
    if (!COleDocument::OnSaveDocument(lpszPathName))
        return FALSE;
    if (lpszPathName && *lpszPathName && m_bRemember)
        Register(nullptr, lpszPathName);
    return TRUE;
}

void COleLinkingDoc::OnCloseDocument()
{
    Revoke();
    COleDocument::OnCloseDocument();
}
