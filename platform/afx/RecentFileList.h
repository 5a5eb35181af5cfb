#pragma once
// The recent-file list: entries kept in the profile under "<section>\<entry format with 1..n>", shown in the
// File menu abbreviated to a display length as the framework abbreviates them.

#include "afx/CmdTarget.h"
#include "win/String.h"

#include <vector>

#define AFX_ABBREV_FILENAME_LEN 30

class CRecentFileList
{
public:
    CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize,
                    int nMaxDispLen = AFX_ABBREV_FILENAME_LEN);
    virtual ~CRecentFileList() = default;

    int GetSize() const { return m_nSize; }
    CString& operator[](int nIndex);
    const CString& operator[](int nIndex) const;

    // Puts the full path at the top; an equal entry (letter case ignored), else the last one, drops out.
    virtual void Add(LPCTSTR lpszPathName);
    virtual void Add(LPCTSTR lpszPathName, LPCTSTR lpszAppID);
    virtual void Remove(int nIndex);
    // FALSE for an empty entry. A file in lpszCurDir shows by name; others are abbreviated to the display length.
    virtual BOOL GetDisplayName(CString& strName, int nIndex, LPCTSTR lpszCurDir, int nCurDir,
                                BOOL bAtLeastName = TRUE) const;
    virtual void UpdateMenu(CCmdUI* pCmdUI);
    virtual void ReadList();
    virtual void WriteList();

    std::vector<CString> m_arrNames;
    int m_nSize;
    CString m_strSectionName;
    CString m_strEntryFormat;
    UINT m_nStart;
    int m_nMaxDisplayLength;
    CString m_strOriginal;
};

namespace quarnet::afx
{
// The framework's abbreviation of a path for menus: "<volume>\...\<last folders>\<name>", or the name alone.
CString AbbreviatePath(const CString& path, int maxLength, bool atLeastName);
} // namespace quarnet::afx
