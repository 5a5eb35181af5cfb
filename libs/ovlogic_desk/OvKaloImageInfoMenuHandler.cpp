/*
 * Gathers the information values of several images into one table and shows it in a modal list
 * that grows while the user works. CTable::Add flattens an image's property tree into leaves and
 * files them under columns matched by tag, so images with different values share one heading. The
 * dialog calls Add from a timer in short slices and draws each new row, while BuildImageInfoTable
 * runs the same Add over its items in one go. Columns are appended and not moved, so rows and list
 * columns made earlier stay valid.
 */
#include "ovlogic_desk/OvKaloImageInfoMenuHandler.h"

#include "afx/CommonControls.h"
#include "afx/Dialog.h"
#include "afx/Resource.h"
#include "basalt/GridExporter.h"
#include "basalt/Prop.h"
#include "basalt/TranslatorCSV.h"
#include "ovlogic/ImageReadOnce.h"
#include "ovlogic/OvKaloImageInfo.h"
#include "win/Time.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
// A value of the information: which one (the property's tag), its name and its text.
struct ImageInfoValue
{
    CString tag, name, value;
};

// The values of the information, leaves only, depth first.
void CollectImageInfoValues(const IProp* prop, std::vector<ImageInfoValue>& out)
{
    if (!prop)
        return;
    if (const auto* composite = dynamic_cast<const IPropComposite*>(prop))
    {
        for (int i = 0; i < composite->GetSubPropCount(); ++i)
            CollectImageInfoValues(composite->GetSubProp(i), out);
        return;
    }
    CString value = prop->GetDisplayValue();
    // Tabs and line breaks would break up a row of tab-separated text, so each becomes a space; a
    // CR LF pair leaves two.
    value.Replace("\t", " ");
    value.Replace("\r", " ");
    value.Replace("\n", " ");
    out.push_back({prop->Tag(), prop->GetDisplayName(), value});
}
} // namespace

struct COvKaloImageInfoMenuHandler::CTable::Data
{
    // Tags and headings run in parallel: index i in both is column i. Columns are found by tag, so
    // two values with the same display name but different tags stay apart.
    std::vector<CString> tags;
    std::vector<CString> heading;
    // Each row's cells in the order of the headings it was added with.
    std::vector<std::vector<CString>> rows;
};

COvKaloImageInfoMenuHandler::CTable::CTable() : m_data(std::make_unique<Data>()) {}
// Defined here because unique_ptr can delete Data only where the type is complete.
COvKaloImageInfoMenuHandler::CTable::~CTable() = default;

bool COvKaloImageInfoMenuHandler::CTable::Add(const COvShellItemRef& item)
{
    const CImageReadOnce image(item ? item->GetMeasurement() : nullptr);
    // The information needs the image; a file that cannot be read gets no row.
    COvKaloImageInfo* info = image.Get() ? image.Get()->KaloImageInfo() : nullptr;
    if (!info)
        return false;
    std::vector<ImageInfoValue> values;
    CollectImageInfoValues(info, values);
    // The row starts with an empty cell for each known column. With tags A and B known, an image
    // bringing B and C fills cell 1, then appends C as column 2, giving an empty cell, B, C.
    std::vector<CString> row(m_data->tags.size());
    for (const ImageInfoValue& v : values)
    {
        const auto at = std::find(m_data->tags.begin(), m_data->tags.end(), v.tag);
        // The index is taken before push_back, which may invalidate the iterator; for an unknown
        // tag it equals the old column count, just where the new column lands.
        const size_t column = static_cast<size_t>(at - m_data->tags.begin());
        if (at == m_data->tags.end())
        {
            m_data->tags.push_back(v.tag);
            m_data->heading.push_back(v.name);
            row.emplace_back();
        }
        // If an image yields one tag twice, the later value replaces the earlier.
        row[column] = v.value;
    }
    m_data->rows.push_back(std::move(row));
    return true;
}

const std::vector<CString>& COvKaloImageInfoMenuHandler::CTable::GetHeading() const
{
    return m_data->heading;
}

int COvKaloImageInfoMenuHandler::CTable::GetRowCount() const
{
    return static_cast<int>(m_data->rows.size());
}

std::vector<CString> COvKaloImageInfoMenuHandler::CTable::GetRow(int row) const
{
    if (row < 0 || row >= GetRowCount())
        return {};
    std::vector<CString> cells = m_data->rows[static_cast<size_t>(row)];
    // Rows keep the length they had when added: one stored with 3 cells under 5 headings comes
    // back with two empty cells at its end.
    cells.resize(m_data->heading.size());
    return cells;
}

namespace
{
class CImageInfoMultiDialog : public CDialog
{
public:
    enum : UINT
    {
        IDD = 11220,
        IDC_TABLE = COvKaloImageInfoMenuHandler::kTableControl,
        IDC_COPY = 11222
    };

    CImageInfoMultiDialog(const std::vector<COvShellItemRef>& items, CWnd* parent)
        : CDialog(IDD, parent), m_items(items)
    {
        static std::once_flag once;
        std::call_once(once,
                       []
                       {
                           afx::RegisterDialog(
                               nullptr,
                               afx::DialogTemplate{
                                   IDD,
                                   "QV001246_Image Info for Folder",
                                   0,
                                   0,
                                   520,
                                   240,
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                   "MS Shell Dlg",
                                   8,
                                   {
                                       {"SysListView32", IDC_TABLE, "", 7, 7, 506, 207,
                                        WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER},
                                       {"Button", IDC_COPY, "D0006_Copy", 408, 219, 50, 14, WS_TABSTOP},
                                       {"Button", IDOK, "D0003_Close", 463, 219, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                                   }});
                       });
    }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        CTranslatorCSV::Instance().TranslateWindow(this);
        m_list.SubclassDlgItem(IDC_TABLE, this);
        if (m_list.GetSafeHwnd())
            m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        // The rows come as their images are read, between the user's input.
        if (SetTimer(kFillTimer, 1, nullptr))
            m_filling = true;
        return TRUE;
    }

    afx_msg void OnTimer(UINT_PTR id)
    {
        if (id != kFillTimer)
        {
            CDialog::OnTimer(id);
            return;
        }
        const ULONGLONG start = GetTickCount64();
        while (m_next < m_items.size())
        {
            // The position moves on even when Add fails, so an unreadable file is passed over and
            // not tried again on the next tick.
            if (m_table.Add(m_items[m_next++]))
                ShowRow(m_table.GetRowCount() - 1);
            // Checked after the item, so a tick with items left handles at least one, even if a
            // single image takes longer than the slice. Returning leaves the timer running, and
            // waiting input gets its turn.
            if (GetTickCount64() - start >= kFillSliceMs)
                return;
        }
        StopFilling();
    }

    afx_msg void OnDestroy()
    {
        // Closing during the fill must stop the timer while the window handle still exists.
        StopFilling();
        CDialog::OnDestroy();
    }

    afx_msg void OnCopy()
    {
        // Copies from the table, not the list: what has been read so far, each row padded to the
        // headings known now.
        CTableFileClipText text;
        text.AddRow(m_table.GetHeading());
        for (int row = 0; row < m_table.GetRowCount(); ++row)
            text.AddRow(m_table.GetRow(row));
        text.Copy(this);
    }

    DECLARE_MESSAGE_MAP()

private:
    static constexpr UINT_PTR kFillTimer = 0x4F57;
    static constexpr ULONGLONG kFillSliceMs = 40;

    void StopFilling()
    {
        // OnDestroy comes here again after a finished fill; the flag then prevents a second
        // KillTimer.
        if (m_filling && GetSafeHwnd())
            KillTimer(kFillTimer);
        m_filling = false;
        // What the images read for the list held goes back to the system.
        GiveBackFreedMemory();
    }

    // The row in the list; headings that came with it get their columns, and each column is as wide
    // as its widest text, measured as the list draws it.
    void ShowRow(int row)
    {
        if (!m_list.GetSafeHwnd())
            return;
        const std::vector<CString>& heading = m_table.GetHeading();
        while (m_list.GetColumnCount() < static_cast<int>(heading.size()))
        {
            const int column = m_list.GetColumnCount();
            m_list.InsertColumn(column, heading[static_cast<size_t>(column)]);
            // Fit indexes m_widths by column, so the entry must exist first; starting at 0 lets
            // the heading set the first width.
            m_widths.push_back(0);
            Fit(column, heading[static_cast<size_t>(column)]);
        }
        const std::vector<CString> cells = m_table.GetRow(row);
        // A report list takes the first column's text with the item itself; the other cells follow
        // as sub-items.
        const int at = m_list.InsertItem(m_list.GetItemCount(), cells.empty() ? CString() : cells[0]);
        for (size_t column = 0; column < cells.size(); ++column)
        {
            if (column > 0)
                m_list.SetItemText(at, static_cast<int>(column), cells[column]);
            Fit(static_cast<int>(column), cells[column]);
        }
    }

    void Fit(int column, const CString& text)
    {
        // Padding counts on both sides: a text 100 pixels wide asks for 116. A narrower text later
        // leaves the column as it is.
        const int width = m_list.GetStringWidth(text) + 2 * kCellPadding;
        if (width > m_widths[static_cast<size_t>(column)])
        {
            m_widths[static_cast<size_t>(column)] = width;
            m_list.SetColumnWidth(column, width);
        }
    }

    static constexpr int kCellPadding = 8;
    std::vector<COvShellItemRef> m_items;
    size_t m_next = 0;
    COvKaloImageInfoMenuHandler::CTable m_table;
    CListCtrl m_list;
    std::vector<int> m_widths;
    bool m_filling = false;
};

BEGIN_MESSAGE_MAP(CImageInfoMultiDialog, CDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_BN_CLICKED(CImageInfoMultiDialog::IDC_COPY, OnCopy)
END_MESSAGE_MAP()
} // namespace

BOOL COvKaloImageInfoMenuHandler::TestKaloImageInfoItems(const std::vector<COvShellItemRef>& items, int)
{
    for (const COvShellItemRef& item : items)
        if (item && item->GetMeasurement())
            return TRUE;
    return FALSE;
}

void COvKaloImageInfoMenuHandler::BuildImageInfoTable(const std::vector<COvShellItemRef>& items, CTable& table)
{
    for (const COvShellItemRef& item : items)
        table.Add(item);
    GiveBackFreedMemory();
}

void COvKaloImageInfoMenuHandler::DoImageInfoMulti(const std::vector<COvShellItemRef>& items, CWnd* parent)
{
    if (!TestKaloImageInfoItems(items, 0))
        return;
    CImageInfoMultiDialog dialog(items, parent);
    dialog.DoModal();
}
} // namespace quarnet
