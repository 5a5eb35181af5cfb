/*
 * Keeps the user's named emissivity tables in a text file and shows them in a dialog that serves
 * two purposes: looking after the list, or choosing one table from it. Manage and Select open the
 * dialog, which loads the list once as it starts and works on m_tables from then on. Adding,
 * editing and deleting change m_tables, write the whole file again through Store and rebuild the
 * rows through Fill, so a row number is also an index into m_tables. Changes are written at once,
 * so Cancel does not take them back.
 */
#include "kalo_desk/DynamicEmissivityUI.h"

#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/AppDataFolder.h"
#include "basalt/DialogEnter.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo_desk/DialogDynamicEmissivity.h"
#include "win/FileSystem.h"
#include "win/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

namespace quarnet
{
namespace
{
using D = CDialogDynamicEmissivityTables;
// Limits both reading and adding: LoadTables stops at this count, so a longer list would not be
// read back whole.
constexpr size_t kMaxTables = 1000;
constexpr size_t kMaxNameLength = 80;

// Runs from the dialog's constructor, so the template is known before DoModal needs it; call_once
// keeps later dialogs from registering it again.
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{
                             D::IDD,
                             "QV000021_Apply Adaptive Emissivity",
                             0,
                             0,
                             300,
                             170,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                             "MS Shell Dlg",
                             8,
                             {
                                 {"Static", D::IDC_HINT, "", 7, 7, 230, 18, SS_LEFT},
                                 {"SysListView32", D::IDC_TABLES, "", 7, 27, 230, 136,
                                  WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS},
                                 {"Button", IDOK, "D0000_OK", 243, 7, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                 {"Button", IDCANCEL, "D0001_Cancel", 243, 25, 50, 14, WS_TABSTOP},
                                 {"Button", D::IDC_ADD, "Add...", 243, 61, 50, 14, WS_TABSTOP},
                                 {"Button", D::IDC_EDIT, "Edit...", 243, 79, 50, 14, WS_TABSTOP},
                                 {"Button", D::IDC_DELETE, "Delete", 243, 97, 50, 14, WS_TABSTOP},
                             }});
        });
}

// A table in one line of text: its points as "K:emissivity", for the list's second column in the
// current unit.
CString DescribePoints(const std::vector<CDynamicEmissivity::Point>& points)
{
    // The rounding is for display only; the stored points keep their full precision. In Celsius,
    // the point 293.15 K with 0.95 shows as 20.0, the unit's symbol and 0.950.
    CString text;
    const CString unit = CurrentTemperatureUnit().GetSymbol(0);
    for (const CDynamicEmissivity::Point& p : points)
    {
        CString item;
        item.Format("%s%.1f %s: %.3f", text.IsEmpty() ? "" : ", ", KelvinToCurrentUnit(p.temperature), unit.GetString(),
                    p.emissivity);
        text += item;
    }
    return text;
}

// Makes a name fit the file format, where a tab ends a field and a line break ends a table. The
// replacements come before Trim so that tabs and breaks at either end vanish too: a tab, "Steel"
// and a line break become "Steel". The result can be empty, which callers have to test.
CString CleanName(CString name)
{
    name.Replace('\t', ' ');
    name.Replace('\r', ' ');
    name.Replace('\n', ' ');
    name.Trim();
    if (name.GetLength() > int(kMaxNameLength))
        name = name.Left(int(kMaxNameLength));
    return name;
}

// Accepts a text only if the whole of it is one finite number: "0.95x" and an empty text fail, and
// so does "inf", which from_chars itself would take. from_chars ignores the locale, so the decimal
// sign is a point on every system. The value may have been overwritten even when the result is
// false.
bool ParseDouble(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// to_chars without a precision gives the shortest text that ParseDouble turns back into the same
// double, so saving and loading again does not shift a table. The 32 characters are enough for any
// double in that form.
std::string NumberText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Compares point by point in order, so both tables must be sorted the same way, as GetPoints
// returns them. The small tolerance lets values that differ only by rounding count as equal.
bool SamePoints(const std::vector<CDynamicEmissivity::Point>& a, const std::vector<CDynamicEmissivity::Point>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].temperature - b[i].temperature) > 1e-9 ||
            std::fabs(a[i].emissivity - b[i].emissivity) > 1e-9)
            return false;
    return true;
}
} // namespace

// --------------------------------------------------------------------------------------------------
// The stored list

CString CDynamicEmissivityUI::GetTablesPath()
{
    // The folder depends on the application's registry key and name, so programs that differ in
    // these keep separate lists. An empty result means that there is no folder to use.
    CWinApp* app = AfxGetApp();
    const CString company = app && app->m_pszRegistryKey ? app->m_pszRegistryKey : "";
    const CString product = app && app->m_pszAppName ? app->m_pszAppName : "Korvalis";
    CString folder;
    if (!GetAppDataFolder(folder, company, product, CString()))
        return CString();
    return folder + "/AdaptiveEmissivity.txt";
}

std::vector<CDynamicEmissivityUI::Table> CDynamicEmissivityUI::LoadTables(int* skipped)
{
    std::vector<Table> tables;
    int bad = 0;
    const CString path = GetTablesPath();
    // Only a regular file is read, and the open never waits (a FIFO under the file's name); a file
    // that is there but cannot be read counts as left out.
    win::RegularFileStream in(path);
    // A missing file is the normal state before the first save and is not reported.
    if (in.OpenError() != 0 && in.OpenError() != ENOENT)
        ++bad;
    std::string line;
    while (in && tables.size() < kMaxTables && std::getline(in, line))
    {
        // SaveTables ends lines with a line feed alone; dropping the carriage return also lets in
        // a file that an editor saved with Windows line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // name TAB temperature(K) ':' emissivity TAB ...
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        // A tab at the very end of the line adds no field, but two tabs in a row give an empty
        // one, which has no colon and so spoils the table.
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        Table table;
        // The line is not empty, so there is at least one field.
        table.name = CleanName(CString(fields[0].c_str()));
        // A name without points has to be refused here, because IsValidTable accepts an empty
        // table.
        bool ok = !table.name.IsEmpty() && fields.size() >= 2;
        for (size_t i = 1; ok && i < fields.size(); ++i)
        {
            const size_t colon = fields[i].find(':');
            CDynamicEmissivity::Point point;
            // The test for npos must come first: the && chain then skips both substr calls when
            // there is no colon.
            ok = colon != std::string::npos && ParseDouble(fields[i].substr(0, colon), point.temperature) &&
                 ParseDouble(fields[i].substr(colon + 1), point.emissivity);
            table.points.push_back(point);
        }
        if (ok && CDynamicEmissivity::IsValidTable(table.points))
        {
            // Borrows SetPoints for its sorting; its starting table is replaced. The validity test
            // above has to come first, as SetPoints throws on a bad table and one bad line would
            // end the whole load.
            CDynamicEmissivity sorted(1);
            sorted.SetPoints(table.points);
            table.points = sorted.GetPoints();
            tables.push_back(std::move(table));
        }
        else
            ++bad;
    }
    if (skipped)
        *skipped = bad;
    return tables;
}

bool CDynamicEmissivityUI::SaveTables(const std::vector<Table>& tables, CString* error)
{
    const CString path = GetTablesPath();
    if (path.IsEmpty())
    {
        if (error)
            *error = TranslateText("The settings folder for the adaptive emissivity tables cannot be made.");
        return false;
    }
    // Written beside the real file, so the move below stays within one folder.
    const std::string temporary = std::string(path.GetString()) + ".new";
    {
        // This block ends before the move so that the stream has closed the file by then. Binary
        // mode keeps the line ends as single line feeds.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const Table& table : tables)
        {
            // Cleaned again because a tab inside a name would be read back as the start of a
            // point.
            out << CleanName(table.name).GetString();
            for (const CDynamicEmissivity::Point& p : table.points)
                out << '\t' << NumberText(p.temperature) << ':' << NumberText(p.emissivity);
            out << '\n';
        }
        // Flushing before the test brings out errors that buffered output would still hide, such
        // as a full disk.
        out.flush();
        if (!out)
        {
            std::remove(temporary.c_str());
            if (error)
                error->Format("%s\n%s", TranslateText("The adaptive emissivity tables cannot be saved:").GetString(),
                              path.GetString());
            return false;
        }
    }
    // The old list stays whole until the new one is complete.
    if (!MoveFileEx(temporary.c_str(), path.GetString(), MOVEFILE_REPLACE_EXISTING))
    {
        std::remove(temporary.c_str());
        if (error)
            error->Format("%s\n%s", TranslateText("The adaptive emissivity tables cannot be saved:").GetString(),
                          path.GetString());
        return false;
    }
    return true;
}

void CDynamicEmissivityUI::Manage(CWnd* parent)
{
    // The result of DoModal is of no interest here, since the dialog saves each change itself.
    CDialogDynamicEmissivityTables dialog(false, CString(), parent);
    dialog.DoModal();
}

// Returns 1 and puts a new object into emissivity when a table was chosen; otherwise returns 0 and
// leaves emissivity as it was. The present table only decides which row is selected at the start.
int CDynamicEmissivityUI::Select(const CString& caption, CRefcountPtr<CDynamicEmissivity>& emissivity, CWnd* parent,
                                 const CDynamicEmissivity* present)
{
    CDialogDynamicEmissivityTables dialog(true, caption, parent);
    if (present)
        dialog.SetPresent(present->GetPoints());
    if (dialog.DoModal() != IDOK || dialog.GetChosen() < 0 || size_t(dialog.GetChosen()) >= dialog.GetTables().size())
        return 0;
    // A fresh object with its own copy of the points, so later changes to the stored list do not
    // reach it.
    CRefcountPtr<CDynamicEmissivity> chosen(new CDynamicEmissivity(1));
    chosen->SetPoints(dialog.GetTables()[size_t(dialog.GetChosen())].points);
    emissivity = chosen;
    return 1;
}

// --------------------------------------------------------------------------------------------------
// The dialog

BEGIN_MESSAGE_MAP(CDialogDynamicEmissivityTables, CDialog)
ON_BN_CLICKED(CDialogDynamicEmissivityTables::IDC_ADD, OnAdd)
ON_BN_CLICKED(CDialogDynamicEmissivityTables::IDC_EDIT, OnEdit)
ON_BN_CLICKED(CDialogDynamicEmissivityTables::IDC_DELETE, OnDelete)
ON_NOTIFY(LVN_ITEMCHANGED, CDialogDynamicEmissivityTables::IDC_TABLES, OnListItemChanged)
ON_NOTIFY(NM_DBLCLK, CDialogDynamicEmissivityTables::IDC_TABLES, OnListDoubleClick)
END_MESSAGE_MAP()

CDialogDynamicEmissivityTables::CDialogDynamicEmissivityTables(bool selecting, const CString& caption, CWnd* parent)
    : CDialog(IDD, parent), m_selecting(selecting), m_caption(caption)
{
    RegisterTemplate();
}

BOOL CDialogDynamicEmissivityTables::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Has to run before the title is read below, so that the caption is appended to the translated
    // title.
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (m_selecting)
    {
        CString title;
        GetWindowText(title);
        if (!m_caption.IsEmpty())
            SetWindowText(title + " - " + m_caption);
        SetDlgItemText(IDC_HINT, TranslateText("Choose the table whose emissivity follows the apparent temperature."));
    }
    else
    {
        SetWindowText(TranslateText("Adaptive Emissivity Tables"));
        SetDlgItemText(IDC_HINT, TranslateText("Emissivity by apparent temperature, for adaptive emissivity."));
        // Only keeping the list: one button, in the first place, closes it.
        CWnd* ok = GetDlgItem(IDOK);
        CWnd* close = GetDlgItem(IDCANCEL);
        // GetWindowRect gives screen coordinates while MoveWindow expects those of the dialog,
        // hence the conversion. The OK button is hidden but still exists, so IDOK can still
        // arrive; OnOK ignores it in this mode.
        if (ok && close)
        {
            CRect place;
            ok->GetWindowRect(&place);
            ScreenToClient(&place);
            ok->ShowWindow(SW_HIDE);
            close->MoveWindow(&place);
        }
        SetDlgItemText(IDCANCEL, TranslateText("Close"));
    }
    if (!m_list.GetSafeHwnd())
        m_list.SubclassDlgItem(IDC_TABLES, this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    CRect client;
    m_list.GetClientRect(&client);
    // A third goes to the names and the rest, less 4 pixels, to the points: a width of 300 gives
    // 100 and 196.
    const int nameWidth = client.Width() / 3;
    m_list.InsertColumn(0, TranslateText("Name"), LVCFMT_LEFT, nameWidth);
    m_list.InsertColumn(1, TranslateText("Table"), LVCFMT_LEFT, client.Width() - nameWidth - 4);

    int skipped = 0;
    m_tables = CDynamicEmissivityUI::LoadTables(&skipped);
    // Starts at the first table, or at -1 for an empty list. The loop does not stop at a match, so
    // among tables with equal points the last one is selected.
    int select = m_tables.empty() ? -1 : 0;
    for (size_t i = 0; i < m_tables.size(); ++i)
        if (!m_present.empty() && SamePoints(m_tables[i].points, m_present))
            select = int(i);
    Fill(select);
    if (skipped > 0)
    {
        CString text;
        text.Format("%s (%d)",
                    TranslateText("Some adaptive emissivity tables cannot be read and are left out.").GetString(),
                    skipped);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    CenterWindow(m_pParentWnd);
    return TRUE;
}

// Rebuilds the rows in the order of m_tables, which SelectedRow's callers rely on when they use a
// row as an index. A select outside the rows, such as -1 for an empty list, selects nothing.
void CDialogDynamicEmissivityTables::Fill(int select)
{
    m_list.DeleteAllItems();
    for (size_t i = 0; i < m_tables.size(); ++i)
    {
        const int row = m_list.InsertItem(int(i), m_tables[i].name);
        m_list.SetItemText(row, 1, DescribePoints(m_tables[i].points));
    }
    if (select >= 0 && select < m_list.GetItemCount())
    {
        m_list.SetItemState(select, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_list.EnsureVisible(select, FALSE);
    }
    // Called directly because, with nothing selected, no selection notice need come to refresh the
    // buttons.
    UpdateButtons();
}

int CDialogDynamicEmissivityTables::SelectedRow() const
{
    // The list allows a single selection, so the first selected item is the only one. The handle
    // test covers calls made before the list control is attached.
    return m_list.GetSafeHwnd() ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
}

void CDialogDynamicEmissivityTables::UpdateButtons()
{
    const BOOL selected = SelectedRow() >= 0 ? TRUE : FALSE;
    for (UINT id : {UINT(IDC_EDIT), UINT(IDC_DELETE), UINT(IDOK)})
        if (CWnd* button = GetDlgItem(id))
            button->EnableWindow(selected);
}

// Writes the whole list. If that fails, the change stays in m_tables and goes out with the next
// save that succeeds.
void CDialogDynamicEmissivityTables::Store()
{
    CString error;
    if (!CDynamicEmissivityUI::SaveTables(m_tables, &error))
        AfxMessageBox(error, MB_OK | MB_ICONERROR);
}

// Asks until the name is usable or the user cancels. The table at index except is left out of the
// comparison, so an edited table can keep its own name; -1 leaves out none. Case is ignored:
// "steel" clashes with "Steel".
bool CDialogDynamicEmissivityTables::AskName(CString& name, int except)
{
    for (;;)
    {
        CDialogEnter enter(TranslateText("Name of the table"), name, this);
        if (enter.DoModal() != IDOK)
            return false;
        // Stored back into name, so after a refusal the prompt opens with what was typed. Callers
        // pass a local copy, so a cancel changes no table.
        name = CleanName(enter.GetText());
        if (name.IsEmpty())
        {
            AfxMessageBox(TranslateText("Please enter a name."), MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        bool taken = false;
        for (size_t i = 0; i < m_tables.size(); ++i)
            if (int(i) != except && m_tables[i].name.CompareNoCase(name) == 0)
                taken = true;
        if (!taken)
            return true;
        AfxMessageBox(TranslateText("A table of this name exists already."), MB_OK | MB_ICONEXCLAMATION);
    }
}

void CDialogDynamicEmissivityTables::OnAdd()
{
    if (m_tables.size() >= kMaxTables)
        return;
    CString name;
    if (!AskName(name, -1))
        return;
    CDialogDynamicEmissivity edit(nullptr, name, this);
    if (edit.DoModal() != IDOK || !edit.GetDynamicEmissivity())
        return;
    m_tables.push_back({name, edit.GetDynamicEmissivity()->GetPoints()});
    Store();
    Fill(int(m_tables.size()) - 1);
}

void CDialogDynamicEmissivityTables::OnEdit()
{
    const int row = SelectedRow();
    if (row < 0 || size_t(row) >= m_tables.size())
        return;
    CString name = m_tables[size_t(row)].name;
    if (!AskName(name, row))
        return;
    // The editor gets a copy, so the stored row stays untouched until OK.
    CRefcountPtr<CDynamicEmissivity> present(new CDynamicEmissivity(1));
    present->SetPoints(m_tables[size_t(row)].points);
    CDialogDynamicEmissivity edit(present, name, this);
    if (edit.DoModal() != IDOK || !edit.GetDynamicEmissivity())
        return;
    // Name and points are replaced together; cancelling the editor also drops a new name already
    // entered.
    m_tables[size_t(row)] = {name, edit.GetDynamicEmissivity()->GetPoints()};
    Store();
    Fill(row);
}

void CDialogDynamicEmissivityTables::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0 || size_t(row) >= m_tables.size())
        return;
    CString question;
    question.Format("%s\n%s", TranslateText("Delete the table?").GetString(), m_tables[size_t(row)].name.GetString());
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_tables.erase(m_tables.begin() + row);
    Store();
    // Selects the row that moved up into the gap, or the new last one: deleting row 2 of three
    // leaves two, and min(2, 1) gives 1. Deleting the only table gives -1, so nothing is selected
    // and the buttons go grey.
    Fill(std::min(row, int(m_tables.size()) - 1));
}

void CDialogDynamicEmissivityTables::OnListItemChanged(NMHDR*, LRESULT* result)
{
    if (result)
        *result = 0;
    UpdateButtons();
}

void CDialogDynamicEmissivityTables::OnListDoubleClick(NMHDR*, LRESULT* result)
{
    if (result)
        *result = 0;
    if (SelectedRow() < 0)
        return;
    // When choosing, a double click accepts the row just as the OK button does; otherwise it opens
    // the row for editing.
    if (m_selecting)
        OnOK();
    else
        OnEdit();
}

void CDialogDynamicEmissivityTables::OnOK()
{
    // Enter in the list-keeping dialog, or with nothing chosen, keeps the dialog open.
    const int row = SelectedRow();
    if (!m_selecting || row < 0)
        return;
    // Kept in a member before the dialog closes, because Select asks for it after DoModal, when
    // the list window is gone and SelectedRow would give -1.
    m_chosen = row;
    CDialog::OnOK();
}
} // namespace quarnet
