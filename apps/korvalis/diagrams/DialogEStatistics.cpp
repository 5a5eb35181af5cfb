/*
 * Edits a statistics choice through one pane per group, all hosted in a rollout container. The
 * dialog's constructor hands each pane its group and marks the defaults there; PresetFrom can then
 * swap in other groups. When the dialog opens it creates the pane windows, and each pane turns its
 * group into check rows, so the groups must be in place by then. From there the rows are the
 * working state: the groups stay untouched until OnOK has every pane write its checks back and
 * builds a new m_data from the results.
 */
#include "korvalis/diagrams/DialogEStatistics.h"

#include "afx/Resource.h"
#include "basalt/RolloutContainer.h"
#include "basalt/RolloutStyler.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>
#include <mutex>

#ifndef LBS_NOSEL
// Fallback for Windows headers that leave this list box style out; 0x4000 is its Win32 value. It
// stands after the includes so that a definition from the headers wins.
#define LBS_NOSEL 0x4000L
#endif

namespace quarnet
{
namespace
{
// Both constructors call this, so a pane can also be used without the dialog, and call_once keeps
// the registration to a single run. The templates have to exist before a window is created from
// either IDD.
void RegisterTemplates()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // The lists have no selection, only check marks. LBS_HASSTRINGS makes an owner-drawn
            // list keep its own copy of the row text, and without LBS_SORT the rows stay in the
            // order they were added, which is the order ApplyChecks walks.
            constexpr DWORD list =
                WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOSEL;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    CDialogEStatistics::IDD,
                    "D0365_Statistics Objects",
                    0,
                    0,
                    223,
                    235,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", static_cast<UINT>(-1), "D0366_Select objects and properties:", 7, 7, 209, 8,
                         SS_LEFT},
                        {"Static", CDialogEStatistics::kRolloutPlace, "Rollout Place", 7, 18, 209, 172, SS_LEFT},
                        {"Button", CDialogEStatistics::kAddFrameInfo, "D0367_Add frame number and time", 7, 196, 160,
                         10, WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Button", IDOK, "D0000_OK", 112, 214, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 166, 214, 50, 14, WS_TABSTOP},
                    }});
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{CDialogEStatsPane::IDD,
                                             "",
                                             0,
                                             0,
                                             147,
                                             84,
                                             WS_CHILD,
                                             "MS Shell Dlg",
                                             8,
                                             {
                                                 {"ListBox", CDialogEStatsPane::kObjects, "", 4, 4, 68, 76, list},
                                                 {"ListBox", CDialogEStatsPane::kProperties, "", 76, 4, 67, 76, list},
                                             }});
        });
}

// The compact rollout look with tighter gaps, indents and margins.
class CRolloutStyler : public CRolloutStylerNative
{
public:
    int GetMetric(int index) override
    {
        switch (index)
        {
        case 4:
            return 3;
        case 5:
            return 4;
        case 6:
            return 5;
        default:
            return CRolloutStylerNative::GetMetric(index);
        }
    }
};

constexpr int kMaxTrackWidth = 20000;
} // namespace

BEGIN_MESSAGE_MAP(CDialogEStatsPane, CDialog)
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CDialogEStatsPane::CDialogEStatsPane(ThermoDoc* doc, CEStatsGroupBase* group)
    : CDialog(IDD, nullptr), m_doc(doc), m_group(group)
{
    RegisterTemplates();
}

CDialogEStatsPane::~CDialogEStatsPane()
{
    // The window has to go while the two list members, which are attached to its controls, still
    // exist; members are destroyed only after this body has run.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CDialogEStatsPane::CreatePane(CWnd* parent)
{
    return CreateChildFromTemplate(IDD, parent);
}

// Works on the group alone, so it can run before the pane has a window. It adds to what the group
// already holds and clears nothing. Without a template object the objects are still chosen, but no
// property is.
void CDialogEStatsPane::SelectDefaults()
{
    if (!m_group)
        return;
    std::set<int> indices;
    m_group->GetObjectIndices(indices, false);
    for (int index : indices)
        m_group->SetChosen(index, true);
    AnaObject* object = m_group->GetTemplateObject();
    if (!object)
        return;
    for (const CString& id : m_group->GetOfferedIds())
    {
        AnaObjectPropertyInfo info;
        // Only bit 2 of the flags counts: flags of 3 select the property, flags of 1 or 4 do not.
        if (object->GetPropertyInfo(id, info) && (info.flags & 2))
            m_group->AppendPropertyId(id);
    }
}

// The row's item data is a position in m_propertyIds, not the id itself. A negative row or a
// position past the end gives an empty string.
CString CDialogEStatsPane::GetPropertyIdAt(int row) const
{
    const DWORD_PTR data = m_properties.m_hWnd ? m_properties.GetItemData(row) : 0;
    return row >= 0 && data < m_propertyIds.size() ? m_propertyIds[data] : CString();
}

int CDialogEStatsPane::ItemHeight() const
{
    // Nine vertical dialog units turned into pixels with the pane's own font, so the pane window
    // must exist. The lower bound of 1 keeps the height usable in sums and comparisons.
    CRect rect(0, 0, 0, 9);
    MapDialogRect(&rect);
    return std::max(1, rect.Height());
}

BOOL CDialogEStatsPane::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    m_objects.SubclassDlgItem(kObjects, this);
    m_properties.SubclassDlgItem(kProperties, this);
    CRect objects, properties;
    m_objects.GetWindowRect(&objects);
    ScreenToClient(&objects);
    m_properties.GetWindowRect(&properties);
    ScreenToClient(&properties);
    // Margin and gap are measured from the template's layout, before FitHeight resizes the pane,
    // because Layout reuses them for every later size. In dialog units the template gives a margin
    // of 4 and a gap of 76 - (4 + 68) = 4.
    m_margin = objects.top;
    m_gap = properties.left - objects.right;
    if (!m_group)
        return TRUE;

    std::set<int> indices;
    m_group->GetObjectIndices(indices, false);
    const auto test = m_group->GetFamilyPredicate();
    for (int index : indices)
    {
        // The predicate limits the lookup to this group's family. An index that finds no object
        // still gets a row, under the group's default caption.
        AnaObject* object = m_doc ? m_doc->GetAnalysisObjects()->FindObject(index, test) : nullptr;
        const CString text = object ? GetObjectCaption(object, true) : m_group->GetDefaultObjectCaption(index);
        const int row = m_objects.AddString(text);
        // ApplyChecks reads the object index back from here, so it never has to derive it from the
        // row number.
        m_objects.SetItemData(row, static_cast<DWORD_PTR>(index));
        m_objects.SetCheck(row, m_group->IsChosen(index) ? BST_CHECKED : BST_UNCHECKED);
    }
    m_propertyIds.clear();
    if (AnaObject* object = m_group->GetTemplateObject())
        for (const CString& id : m_group->GetOfferedIds())
        {
            AnaObjectPropertyInfo info;
            // A property the template object doesn't know gets neither a row nor an entry in
            // m_propertyIds. If A, B and C are offered and B is unknown, the rows are A with data
            // 0 and C with data 1.
            if (!object->GetPropertyInfo(id, info))
                continue;
            const int row = m_properties.AddString(info.caption);
            m_properties.SetItemData(row, static_cast<DWORD_PTR>(m_propertyIds.size()));
            m_propertyIds.push_back(id);
            m_properties.SetCheck(row, m_group->HasPropertyId(id) ? BST_CHECKED : BST_UNCHECKED);
        }
    FitHeight();
    return TRUE;
}

// The longer list decides the height. With 15-pixel entries, a margin of 6 and a border of 2, five
// rows want 5 * 15 + 12 + 2 = 89 pixels: a 76-pixel pane grows, as 13 is within one entry. Six
// rows want 104, 28 more, so the pane keeps its height and the list scrolls. A smaller wanted
// height is always taken. The resize reaches Layout through OnSize.
void CDialogEStatsPane::FitHeight()
{
    if (!m_hWnd || !m_objects.m_hWnd)
        return;
    CRect pane, list, client;
    GetWindowRect(&pane);
    m_objects.GetWindowRect(&list);
    m_objects.GetClientRect(&client);
    const int border = list.Height() - client.Height();
    const int item = ItemHeight();
    const int wanted = item * std::max(m_objects.GetCount(), m_properties.GetCount()) + 2 * m_margin + border;
    if (wanted - pane.Height() <= item)
        SetWindowPos(nullptr, 0, 0, pane.Width(), wanted, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDialogEStatsPane::Layout(int cx, int cy)
{
    // Size messages can arrive while the pane is being created, before OnInitDialog has attached
    // the lists.
    if (!m_objects.m_hWnd || !m_properties.m_hWnd)
        return;
    const int height = std::max(0, cy - 2 * m_margin);
    // The right list takes the odd pixel. With cx = 301 and margin and gap of 6, 283 pixels
    // remain: 141 go left and 142 right, ending at 295, one margin before the edge. The clamps
    // keep a very small pane from producing negative sizes.
    const int width = std::max(0, (cx - 2 * m_margin - m_gap) / 2);
    m_objects.MoveWindow(m_margin, m_margin, width, height);
    m_properties.MoveWindow(m_margin + width + m_gap, m_margin, std::max(0, cx - 2 * m_margin - m_gap - width), height);
}

void CDialogEStatsPane::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout(cx, cy);
}

void CDialogEStatsPane::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CDialog::OnGetMinMaxInfo(info);
    info->ptMaxTrackSize.x = kMaxTrackWidth;
}

// Does nothing for a pane whose window was never created, so its group keeps its choice. Only
// listed rows are written: an object or property the group holds without a row here is left as it
// is.
void CDialogEStatsPane::ApplyChecks()
{
    if (!m_group || !m_objects.m_hWnd)
        return;
    for (int row = 0; row < m_objects.GetCount(); ++row)
        m_group->SetChosen(static_cast<int>(m_objects.GetItemData(row)), m_objects.GetCheck(row) == BST_CHECKED);
    for (int row = 0; row < m_properties.GetCount(); ++row)
    {
        const CString id = GetPropertyIdAt(row);
        if (m_properties.GetCheck(row) == BST_CHECKED)
            m_group->AppendPropertyId(id);
        else
            m_group->RemovePropertyId(id);
    }
}

CDialogEStatistics::CDialogEStatistics(ThermoDoc* doc, CWnd* parent) : CDialog(IDD, parent), m_doc(doc), m_data(doc)
{
    RegisterTemplates();
    for (int i = 0; i < CEStatsData::kGroupCount; ++i)
    {
        m_panes[static_cast<size_t>(i)] = std::make_unique<CDialogEStatsPane>(doc, m_data.GetGroup(i));
        m_panes[static_cast<size_t>(i)]->SelectDefaults();
    }
}

CDialogEStatistics::~CDialogEStatistics()
{
    // The panes live inside the container: they go first.
    for (auto& pane : m_panes)
        pane.reset();
    m_container.reset();
}

// Replaces the defaults set by the constructor. Call it before the dialog opens: the rows, the
// expanded panes and the frame check box are read from this data during initialisation, and
// nothing here refreshes them afterwards.
void CDialogEStatistics::PresetFrom(const CEStatsData& data)
{
    m_data = data;
    for (int i = 0; i < CEStatsData::kGroupCount; ++i)
        m_panes[static_cast<size_t>(i)]->SetGroup(data.GetGroup(i));
}

CDialogEStatsPane* CDialogEStatistics::GetPane(int group) const
{
    return group >= 0 && group < CEStatsData::kGroupCount ? m_panes[static_cast<size_t>(group)].get() : nullptr;
}

BOOL CDialogEStatistics::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // The corners of the template's placeholder, 7 + 209 = 216 and 18 + 172 = 190; they stand only
    // if that control is missing.
    CRect place(7, 18, 216, 190);
    if (CWnd* placeholder = GetDlgItem(kRolloutPlace))
    {
        placeholder->GetWindowRect(&place);
        ScreenToClient(&place);
        placeholder->ShowWindow(SW_HIDE);
        // The container takes the placeholder's id.
        placeholder->SetDlgCtrlID(0);
    }
    m_container = std::make_unique<CRolloutContainer>(17);
    m_container->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, place, this, kRolloutPlace);
    m_container->ModifyStyleEx(0, WS_EX_CLIENTEDGE);
    m_container->SetStyler(CRefcountPtr<IRolloutStyler>(new CRolloutStyler));

    // Listed in group order, since the same index picks the caption, the pane and the group.
    static const struct
    {
        const char* key;
        const char* text;
    } captions[CEStatsData::kGroupCount] = {{"OV0171", "Spots"}, {"S0111", "Lines"}, {"S0112", "Areas"}};
    for (int i = 0; i < CEStatsData::kGroupCount; ++i)
    {
        CDialogEStatsPane* pane = m_panes[static_cast<size_t>(i)].get();
        pane->CreatePane(m_container.get());
        // Pane ids start at 1, so group i is pane i + 1 here and in the ExpandPane call below.
        m_container->AddPane(pane, i + 1, TranslateText(captions[i].key, captions[i].text),
                             CRolloutContainer::kPaneCaption);
    }
    for (int i = 0; i < CEStatsData::kGroupCount; ++i)
    {
        CEStatsGroupBase* group = m_panes[static_cast<size_t>(i)]->GetGroup();
        // Only groups that already hold a choice start open.
        if (group && !group->IsEmpty())
            m_container->ExpandPane(i + 1, TRUE);
    }
    CheckDlgButton(kAddFrameInfo, m_data.GetAddFrameInfo() ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CDialogEStatistics::OnOK()
{
    // The checks must reach the groups first, because the new data is built from them. m_data is
    // replaced before the base class closes the dialog, so GetData is current once the caller sees
    // IDOK.
    for (auto& pane : m_panes)
        pane->ApplyChecks();
    const CEStatsData chosen(m_doc, m_panes[0]->GetGroup(), m_panes[1]->GetGroup(), m_panes[2]->GetGroup(),
                             IsDlgButtonChecked(kAddFrameInfo) == BST_CHECKED);
    m_data = chosen;
    CDialog::OnOK();
}
} // namespace quarnet
