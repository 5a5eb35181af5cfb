/*
 * Shows a property list in a resizable dialog with a Close button and fits the dialog to the rows.
 * The setters only store what they are given while no window exists; OnInitDialog then creates the
 * list, hands the stored undo provider and root to it, sizes the window and focuses the wanted
 * row. For that reason the caller makes its settings before the dialog opens. Layout places list
 * and button, both at the opening and after each later change of size.
 */
#include "basalt/DialogPropertyInspector.h"

#include "afx/Messages.h"
#include "afx/Resource.h"
#include "basalt/Prop.h"
#include "basalt/TranslatorCSV.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

void RegisterTemplate()
{
    // Each constructor comes through here, but the template is registered a single time, also when
    // dialogs are made on several threads.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(nullptr,
                                           afx::DialogTemplate{CDialogPropertyInspector::IDD,
                                                               "D0010_Properties",
                                                               0,
                                                               0,
                                                               220,
                                                               160,
                                                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                                               "MS Shell Dlg",
                                                               8,
                                                               {
                                                                   {"Button", IDOK, "D0003_Close", 163, 139, 50, 14,
                                                                    WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                               }});
                   });
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogPropertyInspector, CDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

CDialogPropertyInspector::CDialogPropertyInspector(CWnd* parent) : CDialog(IDD, parent)
{
    RegisterTemplate();
}

CDialogPropertyInspector::~CDialogPropertyInspector() = default;

void CDialogPropertyInspector::SetRootProperty(IPropComposite* root, IPropertyColorer* colorer)
{
    m_root = root;
    m_colorer = colorer;
    // Before the list has a window the root is only remembered and OnInitDialog passes it on; with
    // a live list the new root is handed over at once.
    if (m_inspector.GetSafeHwnd())
        m_inspector.SetRootProperty(root, colorer);
}

void CDialogPropertyInspector::SetUndoProvider(std::unique_ptr<IPropInspectorUndoProvider> provider)
{
    // A provider set earlier is destroyed here if OnInitDialog has not yet moved it to the
    // inspector.
    m_undo = std::move(provider);
}

void CDialogPropertyInspector::SetFocusedSubProperty(IProp* prop, int edit)
{
    m_focused = prop;
    m_edit = edit;
}

// The form value >= 1 is false for NaN, so NaN ends as 1 too; 0.5 becomes 1 and 1.5 stays. A
// maximum of at least 1 also keeps the upper bound of the clamps in OnInitDialog from falling
// below the lower one, which std::clamp requires.
void CDialogPropertyInspector::SetSizeMultipliers(double width, double height, double maximum)
{
    // A multiplier below 1 (or not a number) would hide rows the dialog exists to show.
    m_width = width >= 1 ? width : 1;
    m_height = height >= 1 ? height : 1;
    m_maximum = maximum >= 1 ? maximum : 1;
}

BOOL CDialogPropertyInspector::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_caption.IsEmpty())
        SetWindowText(CTranslatorCSV::Instance().Translate(m_caption));
    CTranslatorCSV::Instance().TranslateWindow(this);
    CRect client;
    GetClientRect(&client);
    // Without the list the dialog still opens, with its button alone; the undo provider then stays
    // with the dialog.
    if (!m_inspector.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, client, this, kInspector))
        return TRUE;
    // Ownership passes to the inspector, so m_undo is empty from here on.
    m_inspector.SetUndoProvider(std::move(m_undo));
    m_inspector.SetRootProperty(m_root, m_colorer);

    // The size the rows need, within the bounds the template and the multipliers give.
    CRect window;
    GetWindowRect(&window);
    const CSize rows = m_inspector.ApproximateViewRect(m_inspector.GetItemCount());
    // SetWindowPos takes outer sizes while the rows are measured as content, so the frame and
    // caption are added as the difference of window and client.
    const int frameX = window.Width() - client.Width(), frameY = window.Height() - client.Height();
    const int wanted = static_cast<int>(rows.cx * m_width) + 2 * kMargin + frameX;
    // The three margins lie above the list, between list and button, and below the button, as in
    // Layout. Rows 200 high with a factor of 1.5 need 300 + 21 + 23 = 344 pixels plus the frame.
    const int high = static_cast<int>(rows.cy * m_height) + 3 * kMargin + kButtonHeight + frameY;
    // The window as created from the template is the lower bound. With 400 pixels and a maximum of
    // 1.5, a wanted 700 gives 600 and a wanted 300 gives 400.
    const int width = std::clamp(wanted, window.Width(), static_cast<int>(window.Width() * m_maximum));
    const int height = std::clamp(high, window.Height(), static_cast<int>(window.Height() * m_maximum));
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(&client);
    // The list was created over the whole client area. If the clamps leave the size as it was, no
    // WM_SIZE arrives, so the layout has to be made here as well.
    Layout(client.Width(), client.Height());

    // Without a focused property the loop does not run; if the property is in no row, the dialog
    // opens with its default focus.
    for (int row = 0; m_focused && row < m_inspector.GetItemCount(); ++row)
        if (m_inspector.GetRowProp(row) == m_focused)
        {
            m_inspector.SetFocus();
            m_inspector.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_inspector.EnsureVisible(row, FALSE);
            if (m_edit)
                m_inspector.BeginEdit(row);
            // FALSE tells the dialog manager that the focus is already set; TRUE would let it move
            // the focus to the default control.
            return FALSE;
        }
    return TRUE;
}

void CDialogPropertyInspector::Layout(int cx, int cy)
{
    // WM_SIZE can arrive before OnInitDialog has created the list.
    if (!m_inspector.GetSafeHwnd())
        return;
    // A client of 200 by 150 gives a list of 186 by 106 at 7, 7 and the button at 118, 120. The
    // lower limit of 0 keeps a very small window from producing negative sizes.
    m_inspector.MoveWindow(kMargin, kMargin, std::max(0, cx - 2 * kMargin),
                           std::max(0, cy - 3 * kMargin - kButtonHeight));
    if (CWnd* close = GetDlgItem(IDOK))
        close->MoveWindow(std::max(0, cx - kMargin - kButtonWidth), std::max(0, cy - kMargin - kButtonHeight),
                          kButtonWidth, kButtonHeight);
}

void CDialogPropertyInspector::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout(cx, cy);
}
} // namespace quarnet
