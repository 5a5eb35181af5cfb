/*
 * Searches chosen folders for files by type, name and date of change, and lists the matches for
 * opening. OnSearch has ReadCriteria copy the controls into m_criteria, passes that to FindFiles,
 * which works without the controls, and shows the result through ShowFiles. m_searched says
 * whether m_files holds the result of a search: OnSearch sets it, and OnCriteriaChange clears it
 * together with the list. OnOK depends on that flag and searches first when it is not set. The
 * folders live in m_criteria.folders, and the list box is rebuilt from them.
 */
#include "omnikit/DialogBatchOpen.h"

#include "afx/CommonDialogs.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "win/Time.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <sys/stat.h>

namespace quarnet
{
namespace
{
using D = CDialogBatchOpen;
// A search stops listing here; nobody opens more images at once.
constexpr size_t kMaxFiles = 10000;

void RegisterTemplate()
{
    // The template is registered once, by whichever dialog is constructed first.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            constexpr UINT none = static_cast<UINT>(-1);
            constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
            // The folder list and the type box carry no sorting style. Their row numbers serve as
            // indexes into m_criteria.folders and m_types, so sorted rows would pick the wrong
            // entry.
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "M0006_Search",
                    0,
                    0,
                    330,
                    262,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", none, "Look in these folders:", 7, 7, 200, 8, 0},
                        {"ListBox", D::IDC_FOLDERS, "", 7, 18, 250, 44,
                         WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
                        {"Button", D::IDC_ADD_FOLDER, "Add Folder...", 263, 18, 60, 14, button},
                        {"Button", D::IDC_REMOVE_FOLDER, "Remove", 263, 36, 60, 14, button},
                        {"Button", D::IDC_SUBFOLDERS, "Include subfolders", 7, 66, 120, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Static", none, "Image type:", 7, 84, 50, 8, 0},
                        {"ComboBox", D::IDC_TYPES, "", 60, 82, 197, 120, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Static", none, "File name:", 7, 102, 50, 8, 0},
                        {"Edit", D::IDC_NAME, "", 60, 100, 197, 14, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                        {"Button", D::IDC_USE_DATES, "Changed from", 7, 120, 60, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"SysDateTimePick32", D::IDC_FROM, "", 70, 118, 80, 14, WS_TABSTOP | DTS_SHORTDATEFORMAT},
                        {"Static", none, "to", 156, 120, 12, 8, 0},
                        {"SysDateTimePick32", D::IDC_TO, "", 170, 118, 80, 14, WS_TABSTOP | DTS_SHORTDATEFORMAT},
                        {"Button", D::IDC_SEARCH, "Search", 263, 116, 60, 14, button},
                        {"SysListView32", D::IDC_FILES, "", 7, 138, 316, 96,
                         WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS},
                        {"Static", D::IDC_COUNT, "", 7, 244, 180, 8, 0},
                        {"Button", IDOK, "Open", 218, 241, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 273, 241, 50, 14, WS_TABSTOP},
                    }});
        });
}

char Lower(char c)
{
    // std::tolower is undefined for negative values other than EOF, which a plain char above 127
    // can be, hence the cast. Folding works on single bytes, so letters encoded in several bytes
    // are not folded as a unit.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The pattern must cover the whole name, with case ignored. '*' stands for any run of bytes, also
// an empty one, and '?' for exactly one byte. An empty pattern matches only an empty name.
bool Match(const char* name, const char* pattern)
{
    // Iterative '*' matching with one back-tracking point: linear in practice, never exponential.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name)
    {
        if (*pattern == '*')
        {
            // The star first takes nothing; its place and the current place in the name are kept
            // for a retry. A later star replaces an earlier one, which never needs to grow again.
            star = pattern++;
            resume = name;
        }
        else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name)))
        {
            ++pattern;
            ++name;
        }
        else if (star)
        {
            // On a mismatch the last star takes one more byte and the rest of the pattern starts
            // over. For "*b" and "abb" the star takes "a", the pattern then ends too early after
            // the first "b", so the star takes "ab" and the last "b" matches.
            pattern = star + 1;
            name = ++resume;
        }
        else
            return false;
    }
    // Once the name is used up, only stars can match the nothing that is left: "abc*" fits "abc",
    // "abc?" does not.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// Splits at semicolons, trims the pieces and drops empty ones, so "*.bmp; *.jpg;" gives two
// patterns. An empty list gives none, which FindFiles takes as no limit on the type.
std::vector<CString> SplitPatterns(const CString& list)
{
    std::vector<CString> patterns;
    int start = 0;
    while (start <= list.GetLength())
    {
        int end = list.Find(';', start);
        if (end < 0)
            end = list.GetLength();
        CString pattern = list.Mid(start, end - start);
        pattern.Trim();
        if (!pattern.IsEmpty())
            patterns.push_back(pattern);
        // Steps past the semicolon. After the last piece this is the length plus one, which ends
        // the loop: "a;b" moves start from 0 to 2 and then to 4.
        start = end + 1;
    }
    return patterns;
}

// A local calendar date as one number that sorts as the dates do.
long long DayKey(int year, int month, int day)
{
    // 9 March 2024 becomes 20240309; month and day take two digits each, so comparing keys
    // compares dates.
    return (static_cast<long long>(year) * 100 + month) * 100 + day;
}

// The local date of a file's last change; false when it cannot be read.
bool LocalDayOf(const std::string& path, long long& key)
{
    struct stat info
    {
    };
    // stat follows a symbolic link, so the date is that of the file it points to.
    if (::stat(path.c_str(), &info) != 0)
        return false;
    std::tm local{};
    const std::time_t seconds = info.st_mtime;
    if (!localtime_r(&seconds, &local))
        return false;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become 2024 and 3, the same scale
    // as the SYSTEMTIME values the key is compared with.
    key = DayKey(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return true;
}
} // namespace

bool CDialogBatchOpen::MatchesWildcard(const CString& name, const CString& pattern)
{
    return Match(name.GetString(), pattern.GetString());
}

// Returns each path once, in sorted order. A folder that cannot be read adds nothing and raises no
// error, so an empty result does not show why nothing was found.
std::vector<CString> CDialogBatchOpen::FindFiles(const Criteria& criteria)
{
    namespace fs = std::filesystem;
    std::vector<CString> types = SplitPatterns(criteria.typePatterns);
    // Match would ask for a real dot in the name, leaving out files without an extension. "*.*"
    // therefore lifts the type limit altogether, even when other patterns stand beside it.
    if (std::find(types.begin(), types.end(), CString("*.*")) != types.end())
        types.clear();
    const long long from = DayKey(criteria.from.wYear, criteria.from.wMonth, criteria.from.wDay);
    const long long to = DayKey(criteria.to.wYear, criteria.to.wMonth, criteria.to.wDay);
    std::vector<CString> found;
    auto consider = [&](const fs::directory_entry& entry)
    {
        // The overload with an error code returns false instead of throwing, so an entry that
        // cannot be examined is skipped.
        std::error_code error;
        if (!entry.is_regular_file(error))
            return;
        const CString name(entry.path().filename().string().c_str());
        if (!types.empty() &&
            std::none_of(types.begin(), types.end(), [&](const CString& p) { return MatchesWildcard(name, p); }))
            return;
        if (!criteria.namePattern.IsEmpty() && !MatchesWildcard(name, criteria.namePattern))
            return;
        // The date comes last because it needs a stat call, which files refused by type or name
        // are spared.
        if (criteria.useDates)
        {
            long long day = 0;
            // Both end days belong to the range: from 20240301 to 20240303 accepts a file changed
            // on the 3rd. A file without a readable date is left out.
            if (!LocalDayOf(entry.path().string(), day) || day < from || day > to)
                return;
        }
        const CString path(entry.path().string().c_str());
        // One chosen folder may lie inside another, and with subfolders its files then turn up
        // twice. The search through found grows with each hit, but kMaxFiles bounds it.
        if (std::find(found.begin(), found.end(), path) == found.end())
            found.push_back(path);
    };
    for (const CString& folder : criteria.folders)
    {
        std::error_code error;
        const fs::path root(folder.GetString());
        if (criteria.subfolders)
        {
            // Links to folders are not followed, so a loop of links cannot keep the search going.
            fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
            // A failed start or step sets error and ends this folder only; earlier finds stay, and
            // the next folder begins with a fresh code. The limit counts the finds of all folders
            // together.
            for (; !error && it != end && found.size() < kMaxFiles; it.increment(error))
                consider(*it);
        }
        else
        {
            fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
            for (; !error && it != end && found.size() < kMaxFiles; it.increment(error))
                consider(*it);
        }
    }
    // Directory iterators promise no order, so sorting keeps the list the same from one search to
    // the next.
    std::sort(found.begin(), found.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
    return found;
}

// Subfolders, type and name share OnCriteriaChange, so editing one of them drops a shown result.
// Selecting a folder row alters no criterion and only refreshes the buttons.
BEGIN_MESSAGE_MAP(CDialogBatchOpen, CDialog)
ON_BN_CLICKED(CDialogBatchOpen::IDC_ADD_FOLDER, OnAddFolder)
ON_BN_CLICKED(CDialogBatchOpen::IDC_REMOVE_FOLDER, OnRemoveFolder)
ON_BN_CLICKED(CDialogBatchOpen::IDC_USE_DATES, OnUseDates)
ON_BN_CLICKED(CDialogBatchOpen::IDC_SEARCH, OnSearch)
ON_BN_CLICKED(CDialogBatchOpen::IDC_SUBFOLDERS, OnCriteriaChange)
ON_CBN_SELCHANGE(CDialogBatchOpen::IDC_TYPES, OnCriteriaChange)
ON_EN_CHANGE(CDialogBatchOpen::IDC_NAME, OnCriteriaChange)
ON_LBN_SELCHANGE(CDialogBatchOpen::IDC_FOLDERS, UpdateButtons)
END_MESSAGE_MAP()

CDialogBatchOpen::CDialogBatchOpen(const CString& filter, int chosenEntry, CWnd* parent)
    : CDialog(IDD, parent), m_chosenEntry(chosenEntry)
{
    RegisterTemplate();
    // "entry|patterns|" pairs; an empty entry ends the list.
    int start = 0;
    // For "Bitmap|*.bmp|" bar is 6, next is 12 and start becomes 13, the length, which ends the
    // loop. A last pair without its closing bar is dropped.
    while (start < filter.GetLength())
    {
        const int bar = filter.Find('|', start);
        if (bar < 0 || bar == start)
            break;
        const int next = filter.Find('|', bar + 1);
        if (next < 0)
            break;
        m_types.push_back({filter.Mid(start, bar - start), filter.Mid(bar + 1, next - bar - 1)});
        start = next + 1;
    }
    // Keeps m_types from being empty, so row 0 exists for OnInitDialog to select.
    if (m_types.empty())
        m_types.push_back({TranslateText("All files (*.*)"), "*.*"});
}

BOOL CDialogBatchOpen::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // The members must be attached to their controls before the calls below fill them.
    m_folders.SubclassDlgItem(IDC_FOLDERS, this);
    m_typeList.SubclassDlgItem(IDC_TYPES, this);
    m_list.SubclassDlgItem(IDC_FILES, this);
    m_from.SubclassDlgItem(IDC_FROM, this);
    m_to.SubclassDlgItem(IDC_TO, this);

    for (const TypeEntry& type : m_types)
        m_typeList.AddString(type.text);
    // m_chosenEntry counts from 1 while rows count from 0. With three types, 3 selects row 2, and
    // 0 or 4 falls back to row 0.
    m_typeList.SetCurSel(m_chosenEntry >= 1 && size_t(m_chosenEntry) <= m_types.size() ? m_chosenEntry - 1 : 0);
    CheckDlgButton(IDC_SUBFOLDERS, m_criteria.subfolders ? BST_CHECKED : BST_UNCHECKED);
    // A lone star accepts any name. An emptied field has the same effect, because FindFiles then
    // skips the name test.
    SetDlgItemText(IDC_NAME, "*");
    SYSTEMTIME today{};
    GetLocalTime(&today);
    today.wHour = today.wMinute = today.wSecond = today.wMilliseconds = 0;
    m_from.SetTime(&today);
    m_to.SetTime(&today);

    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    CRect client;
    m_list.GetClientRect(&client);
    m_list.InsertColumn(0, TranslateText("Name"), LVCFMT_LEFT, client.Width() * 2 / 5);
    // With a client width of 500 the columns get 200 and 296.
    m_list.InsertColumn(1, TranslateText("Folder"), LVCFMT_LEFT, client.Width() * 3 / 5 - 4);
    ShowFolders();
    OnUseDates();
    ShowFiles();
    CenterWindow(m_pParentWnd);
    return TRUE;
}

void CDialogBatchOpen::ShowFolders()
{
    m_folders.ResetContent();
    for (const CString& folder : m_criteria.folders)
        m_folders.AddString(folder);
    // Selects the last row, so a folder just added is selected and Remove stays usable after a
    // removal while folders are left.
    if (!m_criteria.folders.empty())
        m_folders.SetCurSel(int(m_criteria.folders.size()) - 1);
    UpdateButtons();
}

void CDialogBatchOpen::ShowFiles()
{
    m_list.DeleteAllItems();
    for (size_t i = 0; i < m_files.size(); ++i)
    {
        const CString& path = m_files[i];
        // Takes whichever separator comes last. Without one the result is -1, so Mid(0) gives the
        // whole path as the name and the folder stays empty.
        const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
        const int row = m_list.InsertItem(int(i), path.Mid(slash + 1));
        m_list.SetItemText(row, 1, slash > 0 ? path.Left(slash) : CString());
    }
    CString count;
    // m_searched tells "not searched yet" from "nothing found", since m_files is empty in both
    // cases.
    if (!m_searched)
        count = TranslateText("Choose the folders and press Search.");
    else if (m_files.size() == 1)
        count = TranslateText("1 file found");
    else
        count.Format("%zu %s", m_files.size(), TranslateText("files found").GetString());
    SetDlgItemText(IDC_COUNT, count);
    UpdateButtons();
}

void CDialogBatchOpen::UpdateButtons()
{
    // The handle is tested before the selection is read, as the list box member may not be
    // attached yet.
    if (CWnd* remove = GetDlgItem(IDC_REMOVE_FOLDER))
        remove->EnableWindow(m_folders.GetSafeHwnd() && m_folders.GetCurSel() >= 0 ? TRUE : FALSE);
    if (CWnd* search = GetDlgItem(IDC_SEARCH))
        search->EnableWindow(m_criteria.folders.empty() ? FALSE : TRUE);
    if (CWnd* open = GetDlgItem(IDOK))
        open->EnableWindow(m_files.empty() ? FALSE : TRUE);
}

// Fills everything in m_criteria but the folders, which OnAddFolder and OnRemoveFolder keep up to
// date. Returns false only for a reversed date range, after telling the user.
bool CDialogBatchOpen::ReadCriteria()
{
    m_criteria.subfolders = IsDlgButtonChecked(IDC_SUBFOLDERS) == BST_CHECKED;
    const int type = m_typeList.GetCurSel();
    m_criteria.typePatterns = type >= 0 && size_t(type) < m_types.size() ? m_types[size_t(type)].patterns : CString();
    GetDlgItemText(IDC_NAME, m_criteria.namePattern);
    m_criteria.namePattern.Trim();
    m_criteria.useDates = IsDlgButtonChecked(IDC_USE_DATES) == BST_CHECKED;
    if (m_criteria.useDates)
    {
        m_from.GetTime(&m_criteria.from);
        m_to.GetTime(&m_criteria.to);
        // Only the days are compared, so the time of day in the pickers plays no part, and equal
        // dates give a range of one day.
        if (DayKey(m_criteria.from.wYear, m_criteria.from.wMonth, m_criteria.from.wDay) >
            DayKey(m_criteria.to.wYear, m_criteria.to.wMonth, m_criteria.to.wDay))
        {
            AfxMessageBox(TranslateText("The first date of the range lies after the last."),
                          MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    }
    return true;
}

void CDialogBatchOpen::OnAddFolder()
{
    // The picker starts at the folder added last, or without a given folder when there is none.
    CFolderPickerDialog picker(m_criteria.folders.empty() ? nullptr : m_criteria.folders.back().GetString(), 0, this);
    if (picker.DoModal() != IDOK)
        return;
    const CString folder = picker.GetFolderPath();
    // A folder already in the list is ignored without a message, and a shown result stays as it
    // is.
    if (folder.IsEmpty() ||
        std::find(m_criteria.folders.begin(), m_criteria.folders.end(), folder) != m_criteria.folders.end())
        return;
    m_criteria.folders.push_back(folder);
    ShowFolders();
    OnCriteriaChange();
}

void CDialogBatchOpen::OnRemoveFolder()
{
    const int row = m_folders.GetCurSel();
    if (row < 0 || size_t(row) >= m_criteria.folders.size())
        return;
    // The row is also the index in the vector, because ShowFolders adds the folders in the
    // vector's order.
    m_criteria.folders.erase(m_criteria.folders.begin() + row);
    ShowFolders();
    OnCriteriaChange();
}

void CDialogBatchOpen::OnUseDates()
{
    const BOOL use = IsDlgButtonChecked(IDC_USE_DATES) == BST_CHECKED ? TRUE : FALSE;
    m_from.EnableWindow(use);
    m_to.EnableWindow(use);
    // Switching the date limit on or off changes what a search would find, so an earlier result is
    // dropped.
    OnCriteriaChange();
}

void CDialogBatchOpen::OnCriteriaChange()
{
    // The list shows what the last search found for the criteria it was made with.
    if (!m_searched)
        return;
    // The flag must be cleared before ShowFiles, which chooses the count text by it. Further edits
    // then return early until the next search.
    m_searched = false;
    m_files.clear();
    ShowFiles();
}

void CDialogBatchOpen::OnSearch()
{
    // A refused date range leaves the previous list and m_searched untouched.
    if (!ReadCriteria())
        return;
    CWaitCursor wait;
    m_files = FindFiles(m_criteria);
    // Set even when nothing was found, and before ShowFiles, so that the count reads 0 files
    // instead of the prompt to search.
    m_searched = true;
    ShowFiles();
}

void CDialogBatchOpen::OnOK()
{
    // Enter before a search searches; the files are handed over only once they are listed.
    if (!m_searched)
    {
        OnSearch();
        // Returning here keeps the dialog open, so the user sees the matches before a second OK
        // accepts them.
        return;
    }
    // A search without matches has nothing to open, so the dialog stays for other criteria.
    if (m_files.empty())
        return;
    CDialog::OnOK();
}
} // namespace quarnet
