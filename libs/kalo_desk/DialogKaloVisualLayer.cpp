/*
 * Adjusts how a photo and an infrared picture are blended and aligned, passing changes on at once.
 * The constructor reads the provider's settings into m_original and m_info; the control handlers
 * change m_info and call Apply, which hands it to the provider. OK therefore has little left to do
 * but check the fields, while Cancel sends m_original back. ShowInfo works in the other direction,
 * from m_info to the controls, and m_ready keeps the notifications it causes from being taken for
 * user input.
 */
#include "kalo_desk/DialogKaloVisualLayer.h"

#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/DialogEnter.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>
#include <utility>

namespace quarnet
{
namespace
{
using D = CDialogKaloVisualLayer;
// OnFieldChange ignores a scale outside these limits and OnOK refuses it. The message in OnOK
// spells the limits out as text, so it has to change together with them.
constexpr double kMinScale = 0.1;
constexpr double kMaxScale = 10.0;
// Bounds the offsets in both directions, whether they are typed or moved with the buttons.
constexpr int kMaxOffset = 10000;

// The blending modes in the order of the list; each is the opaque-range type of the same index.
constexpr const char* kModes[] = {
    "Blend over the whole image",
    "Where the temperature is above the band",
    "Where the temperature is below the band",
    "Where the temperature is outside the band",
    "Where the temperature is inside the band",
};

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // Shared by the labels and group boxes, which the code does not look up by id.
            constexpr UINT none = static_cast<UINT>(-1);
            constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
            constexpr DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
            constexpr DWORD slider = WS_TABSTOP | TBS_HORZ | TBS_NOTICKS;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "QV000092_Fusion",
                    0,
                    0,
                    262,
                    214,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", none, "Blending", 7, 4, 248, 84, BS_GROUPBOX},
                        {"Static", none, "Show the infrared picture:", 14, 18, 90, 8, 0},
                        {"ComboBox", D::IDC_MODE, "", 104, 16, 144, 80, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Button", D::IDC_ONE_COLOR, "Alarm colour in place of the infrared picture", 14, 34, 230, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Static", none, "Transparency:", 14, 52, 60, 8, 0},
                        {"msctls_trackbar32", D::IDC_TRANSPARENCY, "", 74, 50, 144, 14, slider},
                        {"Static", D::IDC_TRANSPARENCY_VALUE, "", 220, 52, 30, 8, SS_RIGHT},
                        {"Static", none, "Edge detail:", 14, 70, 60, 8, 0},
                        {"msctls_trackbar32", D::IDC_EDGES, "", 74, 68, 144, 14, slider},
                        {"Static", D::IDC_EDGES_VALUE, "", 220, 70, 30, 8, SS_RIGHT},
                        {"Button", none, "Temperature band", 7, 92, 248, 30, BS_GROUPBOX},
                        {"Static", none, "From", 14, 106, 20, 8, 0},
                        {"Edit", D::IDC_BAND_MIN, "", 36, 104, 50, 14, edit},
                        {"Static", none, "to", 92, 106, 12, 8, 0},
                        {"Edit", D::IDC_BAND_MAX, "", 106, 104, 50, 14, edit},
                        {"Static", D::IDC_BAND_UNIT, "", 160, 106, 30, 8, 0},
                        {"Button", none, "Alignment of the photo", 7, 126, 248, 62, BS_GROUPBOX},
                        {"Static", none, "Offset X:", 14, 142, 36, 8, 0},
                        {"Edit", D::IDC_OFFSET_X, "", 52, 140, 40, 14, edit},
                        {"Static", none, "Offset Y:", 14, 160, 36, 8, 0},
                        {"Edit", D::IDC_OFFSET_Y, "", 52, 158, 40, 14, edit},
                        {"Static", none, "Scale:", 100, 142, 26, 8, 0},
                        {"Edit", D::IDC_SCALE, "", 128, 140, 40, 14, edit},
                        {"Button", D::IDC_MOVE_UP, "Up", 196, 136, 24, 14, button},
                        {"Button", D::IDC_MOVE_LEFT, "Left", 172, 152, 24, 14, button},
                        {"Button", D::IDC_MOVE_RIGHT, "Right", 220, 152, 24, 14, button},
                        {"Button", D::IDC_MOVE_DOWN, "Down", 196, 168, 24, 14, button},
                        {"Button", D::IDC_DEFAULT, "Default alignment", 100, 164, 68, 14, button},
                        {"Button", IDOK, "D0000_OK", 150, 194, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 205, 194, 50, 14, WS_TABSTOP},
                    }});
        });
}

CString Number(double value, int decimals)
{
    CString text;
    text.Format("%.*f", decimals, value);
    return text;
}

// Transparency runs against alpha: 255 gives 0 %, 0 gives 100 %, and 128 gives 127 * 100 / 255 =
// 49.8, rounded to 50. OnHScroll does the reverse.
int TransparencyPercent(uint8_t alpha)
{
    return int(std::lround((255 - alpha) * 100.0 / 255.0));
}
} // namespace

// ON_COMMAND_RANGE takes each id from IDC_MOVE_LEFT to IDC_MOVE_DOWN, so the four move ids must
// lie within that range and no other control's id may.
BEGIN_MESSAGE_MAP(CDialogKaloVisualLayer, CDialog)
ON_CBN_SELCHANGE(CDialogKaloVisualLayer::IDC_MODE, OnModeChange)
ON_BN_CLICKED(CDialogKaloVisualLayer::IDC_ONE_COLOR, OnOneColor)
ON_WM_HSCROLL()
ON_EN_CHANGE(CDialogKaloVisualLayer::IDC_BAND_MIN, OnFieldChange)
ON_EN_CHANGE(CDialogKaloVisualLayer::IDC_BAND_MAX, OnFieldChange)
ON_EN_CHANGE(CDialogKaloVisualLayer::IDC_OFFSET_X, OnFieldChange)
ON_EN_CHANGE(CDialogKaloVisualLayer::IDC_OFFSET_Y, OnFieldChange)
ON_EN_CHANGE(CDialogKaloVisualLayer::IDC_SCALE, OnFieldChange)
ON_COMMAND_RANGE(CDialogKaloVisualLayer::IDC_MOVE_LEFT, CDialogKaloVisualLayer::IDC_MOVE_DOWN, OnMove)
ON_BN_CLICKED(CDialogKaloVisualLayer::IDC_DEFAULT, OnDefault)
END_MESSAGE_MAP()

CDialogKaloVisualLayer::CDialogKaloVisualLayer(IKaloVisualLayerProvider* provider, int rotateFlip, CWnd* parent)
    : CDialog(IDD, parent), m_provider(provider), m_rotateFlip(rotateFlip & 7)
{
    RegisterTemplate();
    // Read once, before the first change, so that m_original is the state OnCancel can return to.
    // Without a provider both copies keep their default values.
    if (m_provider)
        m_provider->GetLayerInfo(m_original);
    m_info = m_original;
}

// Turns a step on the screen into a change of the photo offset. With rotateFlip 0 a step to the
// right (1, 0) lowers offsetX by 1; with rotateFlip 1 the same step gives ix = 0 and iy = -1, so
// offsetY rises by 1. An offset already at its limit stays there when pushed further.
void CDialogKaloVisualLayer::ViewMoveToOffset(int rotateFlip, int dx, int dy, int& offsetX, int& offsetY)
{
    // The view shows image point (x, y) at view point (c, d) as the fusion sampling does; a move
    // on the screen is the same move of (c, d), carried back into image axes.
    int ix = dx, iy = dy;
    // Odd values swap the two axes, even values change signs at most.
    switch (rotateFlip & 7)
    {
    case 1:
        ix = dy, iy = -dx;
        break;
    case 2:
        ix = -dx, iy = -dy;
        break;
    case 3:
        ix = -dy, iy = dx;
        break;
    case 4:
        ix = -dx, iy = dy;
        break;
    case 5:
        ix = dy, iy = dx;
        break;
    case 6:
        ix = dx, iy = -dy;
        break;
    case 7:
        ix = -dy, iy = -dx;
        break;
    default:
        break;
    }
    // The offset moves the part of the photo under the infrared image: moving the photo one way
    // moves that part the other way.
    offsetX = std::clamp(offsetX - ix, -kMaxOffset, kMaxOffset);
    offsetY = std::clamp(offsetY - iy, -kMaxOffset, kMaxOffset);
}

BOOL CDialogKaloVisualLayer::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    m_mode.SubclassDlgItem(IDC_MODE, this);
    // The combo box has no sorting style, so the strings keep the array order and OnModeChange can
    // use the list index as the type.
    for (const char* mode : kModes)
        m_mode.AddString(TranslateText(mode));
    m_transparency.SubclassDlgItem(IDC_TRANSPARENCY, this);
    m_transparency.SetRange(0, 100);
    m_edges.SubclassDlgItem(IDC_EDGES, this);
    m_edges.SetRange(0, 100);
    SetDlgItemText(IDC_BAND_UNIT, CurrentTemperatureUnit().GetSymbol(0));
    ShowInfo();
    // Set after the controls are filled: until then the handlers return at once, so setting up the
    // dialog does not call Apply.
    m_ready = true;
    CenterWindow(m_pParentWnd);
    return TRUE;
}

// Writes m_info to the controls without changing it or calling the provider. Callers that have
// changed m_info call Apply themselves.
void CDialogKaloVisualLayer::ShowInfo()
{
    // Setting an edit text sends EN_CHANGE straight away. Without this, OnFieldChange would run
    // while later fields still show old values and would read those back into m_info. The former
    // state is put back at the end, so the call from OnInitDialog leaves m_ready false.
    const bool ready = std::exchange(m_ready, false);
    // A type outside the list is shown as the nearest entry; m_info itself keeps its value.
    m_mode.SetCurSel(std::clamp(m_info.m_opaqueRangeType, 0, int(std::size(kModes)) - 1));
    CheckDlgButton(IDC_ONE_COLOR, m_info.m_oneKaloColor ? BST_CHECKED : BST_UNCHECKED);
    m_transparency.SetPos(TransparencyPercent(m_info.m_alphaLevel));
    m_edges.SetPos(int(std::lround(std::clamp(m_info.m_msxAlpha, 0.0, 1.0) * 100)));
    SetDlgItemText(IDC_BAND_MIN, Number(m_info.m_opaqueRangeMin, 1));
    SetDlgItemText(IDC_BAND_MAX, Number(m_info.m_opaqueRangeMax, 1));
    SetDlgItemText(IDC_OFFSET_X, Number(m_info.m_extraOffsetX, 0));
    SetDlgItemText(IDC_OFFSET_Y, Number(m_info.m_extraOffsetY, 0));
    SetDlgItemText(IDC_SCALE, Number(m_info.m_extraZoom, 2));
    ShowSliderTexts();
    EnableBand();
    m_ready = ready;
}

// Reads the slider positions, not m_info, so the sliders must be set before this is called.
void CDialogKaloVisualLayer::ShowSliderTexts()
{
    SetDlgItemText(IDC_TRANSPARENCY_VALUE, Number(m_transparency.GetPos(), 0) + " %");
    SetDlgItemText(IDC_EDGES_VALUE, Number(m_edges.GetPos(), 0) + " %");
}

void CDialogKaloVisualLayer::EnableBand()
{
    // Type 0 blends over the whole image and has no use for a band, so the limits and the alarm
    // colour are disabled for it.
    const BOOL band = m_info.m_opaqueRangeType != 0 ? TRUE : FALSE;
    for (UINT id : {UINT(IDC_BAND_MIN), UINT(IDC_BAND_MAX), UINT(IDC_ONE_COLOR)})
        if (CWnd* item = GetDlgItem(int(id)))
            item->EnableWindow(band);
}

// Sends the complete settings, not just the changed one. m_applied tells OnCancel that the
// provider may differ from m_original.
void CDialogKaloVisualLayer::Apply()
{
    if (m_provider)
        m_provider->SetLayerInfo(m_info);
    m_applied = true;
}

// The value may be used only when this returns true; OnFieldChange reuses one variable for its
// five fields and relies on that.
bool CDialogKaloVisualLayer::ReadField(UINT id, double& value)
{
    CString text;
    GetDlgItemText(int(id), text);
    return CDialogEnter::ParseNumber(text, value);
}

void CDialogKaloVisualLayer::OnModeChange()
{
    if (!m_ready)
        return;
    const int mode = m_mode.GetCurSel();
    // A negative index means that no entry is selected, which is no type to store.
    if (mode < 0)
        return;
    m_info.m_opaqueRangeType = mode;
    EnableBand();
    Apply();
}

void CDialogKaloVisualLayer::OnOneColor()
{
    if (!m_ready)
        return;
    m_info.m_oneKaloColor = IsDlgButtonChecked(IDC_ONE_COLOR) == BST_CHECKED ? 1 : 0;
    Apply();
}

// Both sliders report here through WM_HSCROLL. The position is read from the slider itself, so the
// message's own code and position are not needed.
void CDialogKaloVisualLayer::OnHScroll(UINT, UINT, CScrollBar* bar)
{
    if (!m_ready || !bar)
        return;
    // The sender is a trackbar, not a scroll bar, so the pointer serves just to get the window
    // handle that tells the two sliders apart.
    const HWND from = reinterpret_cast<CWnd*>(bar)->m_hWnd;
    // 0 % gives alpha 255, 100 % gives 0, and 50 % gives 255 - 127.5 = 127.5, rounded to 128,
    // which TransparencyPercent shows as 50 again.
    if (from == m_transparency.m_hWnd)
        m_info.m_alphaLevel =
            static_cast<uint8_t>(std::lround(255 - std::clamp(m_transparency.GetPos(), 0, 100) * 255.0 / 100.0));
    else if (from == m_edges.m_hWnd)
        m_info.m_msxAlpha = std::clamp(m_edges.GetPos(), 0, 100) / 100.0;
    else
        return;
    ShowSliderTexts();
    Apply();
}

// Serves the five edit fields together: whichever one changed, they are all read again into a
// copy, which replaces m_info if something differs.
void CDialogKaloVisualLayer::OnFieldChange()
{
    if (!m_ready)
        return;
    // A field that holds no number (yet) leaves its setting as it was; OK asks for it.
    CKaloVisualLayerInfo next = m_info;
    double value = 0;
    if (ReadField(IDC_BAND_MIN, value))
        next.m_opaqueRangeMin = value;
    if (ReadField(IDC_BAND_MAX, value))
        next.m_opaqueRangeMax = value;
    // Clamped before rounding, so a very large number still fits an int: 99999 becomes 10000.
    if (ReadField(IDC_OFFSET_X, value))
        next.m_extraOffsetX = int(std::lround(std::clamp(value, double(-kMaxOffset), double(kMaxOffset))));
    if (ReadField(IDC_OFFSET_Y, value))
        next.m_extraOffsetY = int(std::lround(std::clamp(value, double(-kMaxOffset), double(kMaxOffset))));
    // Typing 0.5 passes through 0, which is below the minimum; the previous scale stays in use
    // until the number is in range.
    if (ReadField(IDC_SCALE, value) && value >= kMinScale && value <= kMaxScale)
        next.m_extraZoom = value;
    // Edits that leave the numbers the same, such as 5 becoming 5.0, do not make the provider
    // update.
    const bool changed = next.m_opaqueRangeMin != m_info.m_opaqueRangeMin ||
                         next.m_opaqueRangeMax != m_info.m_opaqueRangeMax ||
                         next.m_extraOffsetX != m_info.m_extraOffsetX || next.m_extraOffsetY != m_info.m_extraOffsetY ||
                         next.m_extraZoom != m_info.m_extraZoom;
    if (!changed)
        return;
    m_info = next;
    Apply();
}

// One click moves the photo one step in the direction seen on the screen; ViewMoveToOffset
// accounts for the rotation or mirroring of the view.
void CDialogKaloVisualLayer::OnMove(UINT id)
{
    int dx = 0, dy = 0;
    switch (id)
    {
    case IDC_MOVE_LEFT:
        dx = -1;
        break;
    case IDC_MOVE_RIGHT:
        dx = 1;
        break;
    case IDC_MOVE_UP:
        dy = -1;
        break;
    // Stands for IDC_MOVE_DOWN, the one id of the range not named above.
    default:
        dy = 1;
        break;
    }
    ViewMoveToOffset(m_rotateFlip, dx, dy, m_info.m_extraOffsetX, m_info.m_extraOffsetY);
    // ShowInfo suppresses the edit notifications, so the new offset reaches the provider through
    // the Apply call below.
    ShowInfo();
    Apply();
}

void CDialogKaloVisualLayer::OnDefault()
{
    CKaloVisualLayerInfo aligned = m_info;
    // Works on a copy, so m_info and the picture stay unchanged when there is no provider or it
    // has no default to give.
    if (!m_provider || !m_provider->GetDefaultLayerInfo(aligned))
        return;
    // Only the alignment goes back to its default; the blending stays as chosen.
    m_info.m_sourceWidth = aligned.m_sourceWidth;
    m_info.m_sourceHeight = aligned.m_sourceHeight;
    m_info.m_kaloRectLeft = aligned.m_kaloRectLeft;
    m_info.m_kaloRectTop = aligned.m_kaloRectTop;
    m_info.m_kaloRectRight = aligned.m_kaloRectRight;
    m_info.m_kaloRectBottom = aligned.m_kaloRectBottom;
    m_info.m_extraOffsetX = aligned.m_extraOffsetX;
    m_info.m_extraOffsetY = aligned.m_extraOffsetY;
    m_info.m_extraZoom = aligned.m_extraZoom;
    ShowInfo();
    Apply();
}

// The settings are already with the provider, so this checks that the fields hold usable numbers.
// It stops at the first one that does not, puts the focus there and leaves the dialog open.
void CDialogKaloVisualLayer::OnOK()
{
    struct Field
    {
        UINT id;
        const char* problem;
    };
    const Field fields[] = {{IDC_BAND_MIN, "Please enter a number."},
                            {IDC_BAND_MAX, "Please enter a number."},
                            {IDC_OFFSET_X, "Please enter a number."},
                            {IDC_OFFSET_Y, "Please enter a number."},
                            {IDC_SCALE, "The scale must be between 0.1 and 10."}};
    for (const Field& field : fields)
    {
        double value = 0;
        const bool number = ReadField(field.id, value);
        // The scale alone has a range to meet. An offset beyond the limit passes, since
        // OnFieldChange has already clamped the stored value.
        if (number && (field.id != IDC_SCALE || (value >= kMinScale && value <= kMaxScale)))
            continue;
        // A scale of 20 gets the message about the range, while a scale that is no number gets the
        // same message as the other fields.
        AfxMessageBox(TranslateText(number ? field.problem : "Please enter a number."), MB_OK | MB_ICONEXCLAMATION);
        if (CWnd* control = GetDlgItem(int(field.id)))
            GotoDlgCtrl(control);
        return;
    }
    // A band typed the wrong way round means the same band.
    if (m_info.m_opaqueRangeMin > m_info.m_opaqueRangeMax)
    {
        // Done at OK and not while typing, when the limits may cross for a moment. From 40 to 20
        // becomes from 20 to 40, and the provider is given the ordered band before the dialog
        // closes.
        std::swap(m_info.m_opaqueRangeMin, m_info.m_opaqueRangeMax);
        Apply();
    }
    CDialog::OnOK();
}

// The provider is called only if Apply has run, so cancelling an untouched dialog causes no
// update.
void CDialogKaloVisualLayer::OnCancel()
{
    // The picture goes back to what it showed before the dialog.
    if (m_provider && m_applied)
        m_provider->SetLayerInfo(m_original);
    m_info = m_original;
    CDialog::OnCancel();
}
} // namespace quarnet
