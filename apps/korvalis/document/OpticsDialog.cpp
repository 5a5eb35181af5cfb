#include "korvalis/document/OpticsDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "korvalis/document/ThermoDoc.h"

#include <mutex>

namespace quarnet
{
bool OpticsLens::SameOptics(const OpticsLens& other) const
{
    return horizontalAngle == other.horizontalAngle && verticalAngle == other.verticalAngle &&
           nearest == other.nearest && farthest == other.farthest && code == other.code;
}

namespace
{
using D = OpticsDialog;

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            constexpr DWORD combo = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
            constexpr DWORD result = ES_READONLY | ES_AUTOHSCROLL;
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{D::IDD,
                                             "",
                                             0,
                                             0,
                                             160,
                                             118,
                                             WS_CHILD,
                                             "MS Shell Dlg",
                                             8,
                                             {
                                                 {"Static", 0xFFFF, "D0340_System:", 4, 6, 44, 8, 0},
                                                 {"ComboBox", D::kCameraCombo, "", 50, 4, 106, 100, combo},
                                                 {"Static", 0xFFFF, "D0341_Lens:", 4, 24, 44, 8, 0},
                                                 {"ComboBox", D::kLensCombo, "", 50, 22, 106, 100, combo},
                                                 {"Static", 0xFFFF, "D0343_Distance:", 4, 42, 44, 8, 0},
                                                 {"Edit", D::kDistanceEdit, "", 50, 40, 36, 13,
                                                  WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                                                 {"Static", D::kUnitsLabel, "D0344_Units:", 90, 42, 26, 8, 0},
                                                 {"ComboBox", D::kUnitsCombo, "", 118, 40, 38, 100, combo},
                                                 {"Static", D::kSeparator, "", 4, 58, 152, 1, WS_BORDER},
                                                 {"Static", 0xFFFF, "D0269_Field of view:", 4, 64, 50, 8, 0},
                                                 {"Edit", D::kFieldOfView, "", 56, 64, 100, 8, result},
                                                 {"Static", 0xFFFF, "D0270_Image size:", 4, 76, 50, 8, 0},
                                                 {"Edit", D::kImageSize, "", 56, 76, 100, 8, result},
                                                 {"Static", 0xFFFF, "D0271_Pixel size:", 4, 88, 50, 8, 0},
                                                 {"Edit", D::kPixelSize, "", 56, 88, 100, 8, result},
                                                 {"Button", D::kApply, "D0004_Apply", 106, 100, 50, 14,
                                                  WS_TABSTOP | BS_PUSHBUTTON},
                                             }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(OpticsDialog, CClientResizeDlg)
END_MESSAGE_MAP()

OpticsDialog::OpticsDialog() : AppMessageSubscriber(1) {}
OpticsDialog::~OpticsDialog() = default;

CString& OpticsDialog::LastDistanceText()
{
    static CString text;
    return text;
}

int& OpticsDialog::LastLensIndex()
{
    static int index = 0;
    return index;
}

BOOL OpticsDialog::Create(CWnd* parent)
{
    RegisterTemplate();
    return CreateChildFromTemplate(IDD, parent);
}
void OpticsDialog::SetDocument(ThermoDoc* doc) { m_doc = doc; }
BOOL OpticsDialog::IsAvailable(ThermoDoc*) const { return FALSE; }
bool OpticsDialog::ComputeField(double&, double&, OpticsLens&) { return false; }
void OpticsDialog::OnAppMessage(const AppMessage&) {}
BOOL OpticsDialog::OnInitDialog() { return CDialog::OnInitDialog(); }
void OpticsDialog::OnCameraChange() {}
void OpticsDialog::OnLensChange() {}
void OpticsDialog::OnUnitsChange() {}
void OpticsDialog::OnDistanceUpdate() {}
void OpticsDialog::OnApply() {}
void OpticsDialog::OnShowWindow(BOOL, UINT) {}
} // namespace quarnet
