#pragma once
// The batch-open dialog: the user picks folders (with or without their subfolders), an image type,
// a name pattern and optionally a date range; Search lists the matching files with their count,
// and Open hands the listed files to the caller.

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Dialog.h"
#include "win/String.h"
#include "win/Types.h"

#include <vector>

namespace quarnet
{
class CDialogBatchOpen : public CDialog
{
public:
    enum : UINT
    {
        IDD = 11040,
        IDC_FOLDERS = 7401,
        IDC_ADD_FOLDER = 7402,
        IDC_REMOVE_FOLDER = 7403,
        IDC_SUBFOLDERS = 7404,
        IDC_TYPES = 7405,
        IDC_NAME = 7406,
        IDC_USE_DATES = 7407,
        IDC_FROM = 7408,
        IDC_TO = 7409,
        IDC_SEARCH = 7410,
        IDC_FILES = 7411,
        IDC_COUNT = 7412
    };

    // What a search looks for.
    struct Criteria
    {
        std::vector<CString> folders;
        bool subfolders = true;
        // Patterns of the image type ("*.irsu;*.fff"); empty or "*.*" takes every file.
        CString typePatterns;
        // Wildcards of the name ('*' and '?', without regard to case); empty takes every name.
        CString namePattern;
        // Last-change dates (local, whole days, both ends included) when useDates is set.
        bool useDates = false;
        SYSTEMTIME from{};
        SYSTEMTIME to{};
    };
    // The files that meet the criteria, sorted by path; folders that cannot be read are passed over.
    static std::vector<CString> FindFiles(const Criteria& criteria);
    // Whether a name matches a wildcard pattern, without regard to case.
    static bool MatchesWildcard(const CString& name, const CString& pattern);

    // filter: the image types offered, as "entry|patterns|...|" (a second "|" may end it);
    // chosenEntry: the one-based entry chosen at start, as file dialogs count them (0: the first).
    CDialogBatchOpen(const CString& filter, int chosenEntry, CWnd* parent = nullptr);

    // A folder listed when the dialog opens.
    void AddFolder(const CString& folder) { m_criteria.folders.push_back(folder); }
    // After IDOK: the files found, in the listed order.
    const std::vector<CString>& GetFiles() const { return m_files; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAddFolder();
    afx_msg void OnRemoveFolder();
    afx_msg void OnUseDates();
    afx_msg void OnSearch();
    afx_msg void OnCriteriaChange();
    DECLARE_MESSAGE_MAP()

private:
    struct TypeEntry
    {
        CString text;
        CString patterns;
    };
    // Reads the controls into the criteria; false (with a message) when the dates are out of order.
    bool ReadCriteria();
    void ShowFolders();
    void ShowFiles();
    void UpdateButtons();

    std::vector<TypeEntry> m_types;
    int m_chosenEntry;
    Criteria m_criteria;
    std::vector<CString> m_files;
    bool m_searched = false;
    CListBox m_folders;
    CComboBox m_typeList;
    CListCtrl m_list;
    CDateTimeCtrl m_from;
    CDateTimeCtrl m_to;
};
} // namespace quarnet
