/*
 * Turns the check state of up to six family rows into the hidden state of the document's analysis
 * objects. OnInitDialog builds the rows from the objects present and records in m_rows which row
 * stands for which family. OnCheckChange later reads the rows back through that table, collects
 * the objects whose state differs and passes them to Apply, which changes them under the undo
 * history. The family number ties FamilyOf, the captions and m_rows together, so the three must
 * keep the same order.
 */
#include "korvalis/document/UnhideObjectsDialog.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"

#include <list>
#include <mutex>

namespace quarnet
{
namespace
{
struct Family
{
    const char* key;
    const char* text;
};
// Row captions in family order.
constexpr Family kFamilyCaptions[UnhideObjectsDialog::kFamilies] = {
    {"OV0171", "Spots"}, {"S0111", "Lines"},    {"S0112", "Areas"},
    {"S0113", "Rulers"}, {"S0114", "Measures"}, {"S0115", "Drawings"},
};

void RegisterTemplate()
{
    // Each dialog constructed calls this, but the template is registered just once per process.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    UnhideObjectsDialog::IDD,
                    "D0346_Hide/Show Objects",
                    0,
                    0,
                    179,
                    95,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"ListBox", UnhideObjectsDialog::kList, "", 7, 7, 165, 62,
                         WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_EXTENDEDSEL |
                             LBS_NOTIFY},
                        {"Button", UnhideObjectsDialog::kSelectAll, "D0309_Select All", 7, 74, 60, 14, WS_TABSTOP},
                        {"Button", IDOK, "D0003_Close", 122, 74, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(UnhideObjectsDialog, CDialog)
ON_CLBN_CHKCHANGE(UnhideObjectsDialog::kList, OnCheckChange)
ON_BN_CLICKED(UnhideObjectsDialog::kSelectAll, OnSelectAll)
END_MESSAGE_MAP()

UnhideObjectsDialog::UnhideObjectsDialog(ThermoDoc* doc, CWnd* parent) : CDialog(IDD, parent), m_doc(doc)
{
    RegisterTemplate();
    m_rows.fill(-1);
}

// The result indexes kFamilyCaptions and m_rows, so callers must test for -1 first.
int UnhideObjectsDialog::FamilyOf(const AnaObject* object)
{
    if (!object)
        return -1;
    switch (GetAnaObjectBaseType(object->GetType()))
    {
    case 1:
        return 0;
    case 3:
        return 1;
    case 8:
        return 2;
    case 12:
        return 3;
    case 15:
        return 4;
    case 17:
        return 5;
    default:
        return -1;
    }
}

BOOL UnhideObjectsDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    m_list.SubclassDlgItem(kList, this);
    m_rows.fill(-1);
    if (!m_doc)
        return TRUE;
    int next = 0;
    // Rows appear in the order in which families first turn up, not in family order, and a family
    // without objects gets none. With a line, a spot and a hidden line, Lines becomes row 0 and
    // Spots row 1, and the third object then clears the check of row 0. New rows are appended, so
    // the indices stored earlier stay valid.
    for (AnaObject* object : m_doc->GetAnalysisObjects()->GetObjects())
    {
        const int family = FamilyOf(object);
        if (family < 0)
            continue;
        int& row = m_rows[static_cast<size_t>(family)];
        if (row < 0)
        {
            const Family& caption = kFamilyCaptions[family];
            row = m_list.InsertString(next++, TranslateText(caption.key, caption.text));
            m_list.SetCheck(row, BST_CHECKED);
        }
        // One hidden object is enough to uncheck the row of its family.
        if (object->TestState(AnaObject::e_StateHidden))
            m_list.SetCheck(row, BST_UNCHECKED);
    }
    return TRUE;
}

void UnhideObjectsDialog::OnCheckChange()
{
    if (!m_doc)
        return;
    // Both lists are complete before anything changes. Objects already in the wanted state are
    // left out, so an unaffected direction gives an empty list, and Apply then opens no undo step
    // for it.
    std::vector<AnaObject*> hide, show;
    for (AnaObject* object : m_doc->GetAnalysisObjects()->GetObjects())
    {
        const int family = FamilyOf(object);
        const int row = family < 0 ? -1 : m_rows[static_cast<size_t>(family)];
        if (row < 0)
            continue;
        const bool checked = m_list.GetCheck(row) == BST_CHECKED;
        const bool hidden = object->TestState(AnaObject::e_StateHidden);
        if (checked && hidden)
            show.push_back(object);
        else if (!checked && !hidden)
            hide.push_back(object);
    }
    Apply(hide, true);
    Apply(show, false);
}

void UnhideObjectsDialog::Apply(const std::vector<AnaObject*>& objects, bool hidden)
{
    if (objects.empty())
        return;
    // Works on a copy because the labels are added to it. They belong to no family, so
    // OnCheckChange never collects them, and they must be in the list before the undo step opens
    // to be recorded with their objects.
    std::vector<AnaObject*> list = objects;
    m_doc->GetAnalysisObjects()->AddLabels(list);
    UndoHistory* undo = m_doc->GetUndoHistory();
    undo->BeginObjectChange(list);
    for (AnaObject* object : list)
        object->SetHidden(hidden);
    undo->EndObjectChange(TRUE);
    // The cast gives null when the document has no view or one of another type; the objects are
    // changed all the same.
    if (auto* view = dynamic_cast<ThermoView*>(m_doc->GetView()))
        ThermoView::RedrawObjects(view, std::list<AnaObject*>(list.begin(), list.end()), false);
    m_doc->SetModifiedFlag(TRUE);
}

// Selects the rows in the list but leaves their checks alone, so no object is hidden or shown
// here.
void UnhideObjectsDialog::OnSelectAll()
{
    m_list.SelItemRange(TRUE, 0, m_list.GetCount() - 1);
}
} // namespace quarnet
