/*
 * Turns a lens's field angles and a typed distance into the imaged field and the size of one
 * pixel, and on Apply writes that pixel size into the document's coordinate system. A document
 * comes in through OnAppMessage and SetDocument, waits while the page is hidden, and then passes
 * ApplyDocument, which refills units, camera and lenses. User changes end in UpdateResults, which
 * shows what ComputeField returns; Apply calls ComputeField again. The last distance text and lens
 * index are static and outlive a change of document. Units must be filled before lenses, because a
 * fixed distance is converted with the remembered unit.
 */
#include "korvalis/document/OpticsDialog.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/DecimalByLocale.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloCamera.h"
#include "kalo/types/KaloRegistry.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "win/CodePage.h"

#include <cmath>
#include <list>
#include <mutex>
#include <set>

namespace quarnet
{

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
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "",
                    0,
                    0,
                    160,
                    136,
                    WS_CHILD,
                    "MS Shell Dlg",
                    8,
                    {
                        // The page is usually narrower than this template: the stretching fields
                        // give up the width. The units have a row of their own, so that the
                        // distance keeps the width of the combo boxes above it.
                        {"Static", 0xFFFF, "D0340_System:", 4, 6, 44, 8, 0},
                        {"ComboBox", D::kCameraCombo, "", 50, 4, 106, 100, combo},
                        {"Static", 0xFFFF, "D0341_Lens:", 4, 24, 44, 8, 0},
                        {"ComboBox", D::kLensCombo, "", 50, 22, 106, 100, combo},
                        {"Static", 0xFFFF, "D0343_Distance:", 4, 42, 44, 8, 0},
                        {"Edit", D::kDistanceEdit, "", 50, 40, 106, 13, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                        {"Static", D::kUnitsLabel, "D0344_Units:", 66, 60, 50, 8, SS_RIGHT},
                        {"ComboBox", D::kUnitsCombo, "", 118, 58, 38, 100, combo},
                        {"Static", D::kSeparator, "", 4, 76, 152, 1, WS_BORDER},
                        {"Static", 0xFFFF, "D0269_Field of view:", 4, 82, 50, 8, 0},
                        {"Edit", D::kFieldOfView, "", 56, 82, 100, 8, result},
                        {"Static", 0xFFFF, "D0270_Image size:", 4, 94, 50, 8, 0},
                        {"Edit", D::kImageSize, "", 56, 94, 100, 8, result},
                        {"Static", 0xFFFF, "D0271_Pixel size:", 4, 106, 50, 8, 0},
                        {"Edit", D::kPixelSize, "", 56, 106, 100, 8, result},
                        {"Button", D::kApply, "D0004_Apply", 106, 118, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
                    }});
        });
}
constexpr double kRadiansPerDegree = 0.01745329252;
// The camera id of "no camera" in comparisons with a document's camera.
constexpr int kNoDocumentCamera = -2;

OpticsLens FromCameraLens(const CameraLens& row)
{
    OpticsLens lens;
    lens.horizontalAngle = row.horizontalAngle;
    lens.verticalAngle = row.verticalAngle;
    lens.nearest = row.nearest;
    lens.farthest = row.farthest;
    lens.name = row.name ? row.name : "";
    lens.code = row.code;
    return lens;
}

// The lens table of a camera (none: empty).
size_t LensTable(const CKaloCamera* camera, const CThermo* thermo, const CameraLens** table)
{
    *table = nullptr;
    size_t count = 0;
    if (camera)
        camera->GetLenses(thermo, table, &count);
    // A count without a table is dropped, so that callers can index the table up to the returned
    // count.
    return *table ? count : 0;
}

// The lens record a thermogram carries; the distances the camera does not state stay -1.
bool ImageLensOf(const CThermo* thermo, OpticsLens& lens)
{
    // Reset first: every failing path then leaves the -1 defaults, and ApplyDocument, which
    // ignores the result, finds two images without a lens record equal.
    lens = OpticsLens();
    const CKaloCamera* camera = thermo ? CKalo::GetCamera(thermo->m_cameraId, FALSE) : nullptr;
    if (!camera)
        return false;
    // The record starts with the -1 values, so a field that GetImageLens does not fill stays
    // recognisable as not stated. The caller's lens is written only after success.
    CameraLens record{lens.horizontalAngle, lens.verticalAngle, lens.nearest, lens.farthest, "", 0};
    if (!camera->GetImageLens(thermo, &record, nullptr))
        return false;
    lens = FromCameraLens(record);
    return true;
}

// The key pads the code to six digits: code 42 gives "L000042". The record's own name goes along
// as the text for it.
CString LensText(const OpticsLens& lens)
{
    CString key;
    key.Format("L%.06d", lens.code);
    return TranslateText(key, lens.name);
}

// Units are listed from this system while the page has no document.
const CCoordinateSystem& DefaultCoordinateSystem()
{
    // Static, because FillUnits compares systems by address and keeps the pointer in m_units.
    static const CCoordinateSystem system;
    return system;
}

CCoordinateSystem* CoordinateSystemOf(ThermoDoc* doc)
{
    AnaObjectOwner* owner = doc ? doc->GetAnaObjectOwner() : nullptr;
    return owner ? owner->GetCoordinateSystem() : nullptr;
}
} // namespace

bool OpticsLens::SameOptics(const OpticsLens& other) const
{
    // Exact comparison without a tolerance: the values are copied from records, not computed, so
    // the same lens gives the same numbers, while 24.0 and 24.1 degrees count as two lenses.
    return horizontalAngle == other.horizontalAngle && verticalAngle == other.verticalAngle &&
           nearest == other.nearest && farthest == other.farthest && code == other.code;
}

BEGIN_MESSAGE_MAP(OpticsDialog, CClientResizeDlg)
ON_CBN_SELCHANGE(OpticsDialog::kCameraCombo, OnCameraChange)
ON_CBN_SELCHANGE(OpticsDialog::kLensCombo, OnLensChange)
ON_CBN_SELCHANGE(OpticsDialog::kUnitsCombo, OnUnitsChange)
ON_EN_UPDATE(OpticsDialog::kDistanceEdit, OnDistanceUpdate)
ON_BN_CLICKED(OpticsDialog::kApply, OnApply)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

OpticsDialog::OpticsDialog() : AppMessageSubscriber(1) {}
OpticsDialog::~OpticsDialog() = default;

// The text is kept as typed, not converted: after a change from metres to centimetres "2" stays
// "2" and is read in the new unit.
CString& OpticsDialog::LastDistanceText()
{
    static CString text;
    return text;
}

// Becomes -1 when the image's own lens record was used last; FillLenses clamps it before choosing
// a row.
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

// Null when the control does not exist or is no combo box. SelectedCameraId and SelectedLens test
// for that; the filling methods need the created page.
CComboBox* OpticsDialog::Combo(UINT id) const
{
    return dynamic_cast<CComboBox*>(GetDlgItem(static_cast<int>(id)));
}

BOOL OpticsDialog::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    static const CClientResize::ResizeData resize[] = {
        {kCameraCombo, CClientResize::stretchX},  {kLensCombo, CClientResize::stretchX},
        {kDistanceEdit, CClientResize::stretchX}, {kFieldOfView, CClientResize::stretchX},
        {kImageSize, CClientResize::stretchX},    {kPixelSize, CClientResize::stretchX},
        {kSeparator, CClientResize::stretchX},    {kUnitsCombo, CClientResize::moveX},
        {kUnitsLabel, CClientResize::moveX},      {kApply, CClientResize::moveX},
    };
    SetResizeData(resize);

    // Every camera with a lens table, by its model name.
    CComboBox* cameras = Combo(kCameraCombo);
    std::set<ECameraId> ids;
    AddCameraIds(ids, TRUE);
    for (ECameraId id : ids)
    {
        const CKaloCamera* camera = CKalo::GetCamera(id, TRUE);
        const CameraLens* table = nullptr;
        // Skips ids for which the catalogue returns another camera, which would otherwise be
        // listed under an id that is not its own, and cameras that list no lens without a
        // thermogram.
        if (!camera || camera->GetId() != id || LensTable(camera, nullptr, &table) == 0)
            continue;
        const int item = cameras->AddString(camera->GetModel(nullptr));
        cameras->SetItemData(item, static_cast<DWORD_PTR>(id));
    }
    if (cameras->GetCount() > 0)
    {
        // Until a document arrives the page offers the first camera's lenses.
        cameras->SetCurSel(0);
        // With the flag set, the first showing runs ApplyDocument. m_pendingDoc is left alone: a
        // document set before the window existed still waits there; otherwise null is applied and
        // Apply goes grey.
        m_pending = true;
    }
    FillUnits(&DefaultCoordinateSystem());
    FillLenses();
    return TRUE;
}

void OpticsDialog::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::FramePresented:
        SetDocument(dynamic_cast<ThermoDoc*>(message.source));
        break;
    case AppMsg::ImageSetRestarted:
        SetDocument(nullptr);
        break;
    default:
        break;
    }
}

void OpticsDialog::SetDocument(ThermoDoc* doc)
{
    // Null is applied at once even on a hidden page, so that neither m_doc nor m_pendingDoc keeps
    // pointing to the old document. A visible page is updated directly too.
    if (!doc || (m_hWnd && IsWindowVisible()))
    {
        m_pending = false;
        m_pendingDoc = nullptr;
        ApplyDocument(doc);
    }
    else
    {
        m_pendingDoc = doc;
        m_pending = true;
    }
}

void OpticsDialog::OnShowWindow(BOOL show, UINT status)
{
    CClientResizeDlg::OnShowWindow(show, status);
    if (show && m_pending)
    {
        // The waiting document is taken out before it is applied, so later showings without a new
        // document leave the user's choices alone.
        m_pending = false;
        ThermoDoc* doc = m_pendingDoc;
        m_pendingDoc = nullptr;
        ApplyDocument(doc);
    }
}

BOOL OpticsDialog::IsAvailable(ThermoDoc* doc) const
{
    // While a document waits, the page counts as available without a look at doc, since showing
    // the page is what applies the waiting one.
    if (m_pending)
        return TRUE;
    if (!m_hWnd || !doc)
        return FALSE;
    const CThermo* thermo = doc->GetThermo();
    const CKaloCamera* camera = thermo ? CKalo::GetCamera(thermo->m_cameraId, FALSE) : nullptr;
    if (!camera)
        return FALSE;
    const CameraLens* table = nullptr;
    if (LensTable(camera, thermo, &table) > 0)
        return TRUE;
    // A camera without a lens table still qualifies when the image carries its own lens record,
    // which FillLenses offers as an entry.
    OpticsLens lens;
    return ImageLensOf(thermo, lens) ? TRUE : FALSE;
}

void OpticsDialog::ApplyDocument(ThermoDoc* doc)
{
    ThermoDoc* previous = m_doc;
    m_doc = doc;
    if (!m_hWnd)
        return;
    if (!doc)
    {
        GetDlgItem(kApply)->EnableWindow(FALSE);
        return;
    }
    const CCoordinateSystem* system = CoordinateSystemOf(doc);
    FillUnits(system ? system : &DefaultCoordinateSystem());
    const CThermo* thermo = doc->GetThermo();
    const int cameraId = thermo ? static_cast<int>(thermo->m_cameraId) : kNoDocumentCamera;
    OpticsLens imageLens;
    ImageLensOf(thermo, imageLens);
    // Nothing that decides the lens list has changed, so the user's choice of camera and lens
    // survives repeated messages for the same document.
    if (doc == previous && cameraId == m_cameraId && imageLens.SameOptics(m_imageLens))
        return;
    m_cameraId = cameraId;
    SelectDocumentCamera(thermo);
    FillLenses();
}

void OpticsDialog::SelectDocumentCamera(const CThermo* thermo)
{
    // The page offers the image's own camera, never another one: a camera that the catalogue knows
    // but whose lenses it does not list is added under its model name (the image may carry its own
    // lens), and a camera it does not know leaves no system chosen.
    CComboBox* cameras = Combo(kCameraCombo);
    for (int i = 0; i < cameras->GetCount(); ++i)
        if (static_cast<int>(cameras->GetItemData(i)) == m_cameraId)
        {
            cameras->SetCurSel(i);
            return;
        }
    const CKaloCamera* camera = thermo ? CKalo::GetCamera(thermo->m_cameraId, FALSE) : nullptr;
    if (camera && static_cast<int>(camera->GetId()) == m_cameraId)
    {
        const int item = cameras->AddString(camera->GetModel(nullptr));
        cameras->SetItemData(item, static_cast<DWORD_PTR>(m_cameraId));
        cameras->SetCurSel(item);
        return;
    }
    cameras->SetCurSel(-1);
}

int OpticsDialog::SelectedCameraId() const
{
    CComboBox* cameras = Combo(kCameraCombo);
    const int item = cameras ? cameras->GetCurSel() : -1;
    return item < 0 ? -1 : static_cast<int>(cameras->GetItemData(item));
}

int OpticsDialog::DocumentCameraId() const
{
    const CThermo* thermo = m_doc ? m_doc->GetThermo() : nullptr;
    return thermo ? static_cast<int>(thermo->m_cameraId) : kNoDocumentCamera;
}

const CThermo* OpticsDialog::SelectedCameraThermo() const
{
    // With no document the right side is -2, while the left is -1 or a listed camera's id, so
    // equality means that m_doc is set.
    return SelectedCameraId() == DocumentCameraId() ? m_doc->GetThermo() : nullptr;
}

void OpticsDialog::FillLenses()
{
    CComboBox* lenses = Combo(kLensCombo);
    lenses->ResetContent();
    const CKaloCamera* camera = CKalo::GetCamera(SelectedCameraId(), FALSE);
    const CameraLens* table = nullptr;
    const size_t count = LensTable(camera, SelectedCameraThermo(), &table);
    for (size_t i = 0; i < count; ++i)
    {
        // The item data is the row in the camera's table, which SelectedLens reads back; the
        // image's own record gets -1 below.
        const int item = lenses->AddString(LensText(FromCameraLens(table[i])));
        lenses->SetItemData(item, static_cast<DWORD_PTR>(i));
    }
    // The remembered index may come from another camera: 5 in a table of three rows becomes 2, and
    // -1 becomes 0. An empty table must skip this, as std::clamp needs its lower bound not above
    // the upper.
    if (count > 0)
        lenses->SetCurSel(std::clamp(LastLensIndex(), 0, static_cast<int>(count) - 1));

    const CThermo* thermo = m_doc ? m_doc->GetThermo() : nullptr;
    // The lens the image carries beats the remembered index. If it equals a table row, the first
    // such row is chosen; otherwise it becomes an entry of its own, but only while the image's
    // camera is selected.
    if (ImageLensOf(thermo, m_imageLens))
    {
        int match = -1;
        for (size_t i = 0; i < count && match < 0; ++i)
            if (FromCameraLens(table[i]).SameOptics(m_imageLens))
                match = static_cast<int>(i);
        if (match >= 0)
            lenses->SetCurSel(match);
        else if (SelectedCameraId() == DocumentCameraId())
        {
            const int item = lenses->AddString(LensText(m_imageLens));
            lenses->SetItemData(item, static_cast<DWORD_PTR>(-1));
            lenses->SetCurSel(item);
        }
    }
    SetDlgItemText(kDistanceEdit, LastDistanceText());
    UpdateDistanceField();
    UpdateResults();
    GetDlgItem(kApply)->EnableWindow(m_doc && SelectedCameraId() == DocumentCameraId());
}

void OpticsDialog::FillUnits(const CCoordinateSystem* system)
{
    // The same system keeps the list as it is and with it the unit the user chose.
    if (system == m_units)
        return;
    m_units = system;
    CComboBox* units = Combo(kUnitsCombo);
    units->ResetContent();
    int selected = -1;
    const CUnit current = system->GetSelectedUnit();
    for (int i = 0; i < system->GetUnitCount(); ++i)
    {
        const CUnit unit = system->GetUnit(i);
        if (!unit.IsUsable())
            continue;
        const int item = units->AddString(unit.GetText(1));
        // Unusable units are skipped, so the position in the box can differ from the unit's index:
        // with unit 1 left out, unit 2 stands at position 1. The item data keeps the index.
        units->SetItemData(item, static_cast<DWORD_PTR>(i));
        if (selected < 0 && unit.GetId() == current.GetId())
            selected = item;
    }
    // Without a listed current unit the first one is chosen. SetCurSel sends no change notice, so
    // RememberUnit is called by hand; for an empty box it clears the unit.
    units->SetCurSel(selected >= 0 ? selected : 0);
    RememberUnit();
}

void OpticsDialog::RememberUnit()
{
    CComboBox* units = Combo(kUnitsCombo);
    const int item = units->GetCurSel();
    if (item < 0 || !m_units)
    {
        m_unit = CUnit();
        m_unitSelected = false;
        return;
    }
    m_unit = m_units->GetUnit(static_cast<int>(units->GetItemData(item)));
    m_unitSelected = true;
}

// The outputs are written only on success. An index of -1 stands for the image's own record.
bool OpticsDialog::SelectedLens(OpticsLens& lens, int* index) const
{
    CComboBox* lenses = Combo(kLensCombo);
    const int item = lenses ? lenses->GetCurSel() : -1;
    if (item < 0)
        return false;
    const int row = static_cast<int>(lenses->GetItemData(item));
    if (row < 0)
    {
        lens = m_imageLens;
        *index = -1;
        return true;
    }
    const CameraLens* table = nullptr;
    const size_t count = LensTable(CKalo::GetCamera(SelectedCameraId(), FALSE), SelectedCameraThermo(), &table);
    if (static_cast<size_t>(row) >= count)
        return false;
    lens = FromCameraLens(table[row]);
    *index = row;
    return true;
}

void OpticsDialog::UpdateDistanceField()
{
    CWnd* edit = GetDlgItem(kDistanceEdit);
    OpticsLens lens;
    int index = 0;
    const double metres = m_unit.GetLengthInMeters();
    // A lens with one working distance shows it in the unit and takes no other. A record that
    // states no distance (both -1) is not such a lens.
    if (SelectedLens(lens, &index) && m_unitSelected && lens.nearest == lens.farthest && lens.nearest > 0 && metres > 0)
    {
        // Disabled first, so that the shown distance is not taken for one the user typed.
        edit->EnableWindow(FALSE);
        CString text;
        // Metres per unit divide the distance: 0.5 m shown in centimetres is 0.5 / 0.01 = 50.
        text.Format("%g", lens.nearest / metres);
        edit->SetWindowText(text);
        return;
    }
    if (!edit->IsWindowEnabled())
    {
        // Coming back from a fixed distance, the last typed text returns. It is set while the
        // field is still disabled, so ComputeField does not store it again.
        edit->SetWindowText(LastDistanceText());
        edit->EnableWindow(TRUE);
    }
}

bool OpticsDialog::ComputeField(double& width, double& height, OpticsLens& lens)
{
    int index = 0;
    if (!m_hWnd || !SelectedLens(lens, &index))
        return false;
    CString text;
    GetDlgItemText(kDistanceEdit, text);
    double distance = 0;
    // A distance must be a positive number: none other gives a field a pixel size can come from.
    if (!StringToDouble(text, &distance) || !std::isfinite(distance) || distance <= 0)
    {
        // The zeros and the false result leave all three result fields of UpdateResults empty,
        // although lens is already filled.
        width = height = 0;
        return false;
    }
    // Half the angle spans half the field, hence twice the distance times the tangent of half the
    // angle, in the unit of the distance. With 24 by 18 degrees at distance 2 this gives about
    // 0.850 by 0.634.
    width = 2 * distance * std::tan(lens.horizontalAngle / 2 * kRadiansPerDegree);
    height = 2 * distance * std::tan(lens.verticalAngle / 2 * kRadiansPerDegree);
    // A disabled field shows a lens's fixed distance, which must not replace the text the user
    // typed.
    if (GetDlgItem(kDistanceEdit)->IsWindowEnabled())
        LastDistanceText() = text;
    LastLensIndex() = index;
    return true;
}

CSize OpticsDialog::ImagePixels() const
{
    // The image's real size counts while its camera is selected; for another camera the resolution
    // the camera states is used, and 0 by 0 leaves the pixel size empty.
    if (const CThermo* thermo = SelectedCameraThermo())
        return CSize(thermo->m_width, thermo->m_height);
    const CKaloCamera* camera = CKalo::GetCamera(SelectedCameraId(), FALSE);
    return camera ? camera->GetResolution() : CSize(0, 0);
}

void OpticsDialog::UpdateResults()
{
    CString field, size, pixel;
    {
        CDecimalByLocale decimals(0);
        double width = 0, height = 0;
        OpticsLens lens;
        if (ComputeField(width, height, lens))
            field.Format("%.1lf%s x %.1lf%s", lens.horizontalAngle, win::DegreeSign(), lens.verticalAngle,
                         win::DegreeSign());
        if (width > 0 || height > 0)
        {
            CString unit;
            CComboBox* units = Combo(kUnitsCombo);
            if (units->GetCurSel() >= 0)
                units->GetLBText(units->GetCurSel(), unit);
            size.Format("%.1f x %.1f %s", width, height, unit.GetString());
            const CSize pixels = ImagePixels();
            if (pixels.cx > 0 && pixels.cy > 0)
            {
                // The coarser direction is shown: 0.850 by 0.634 on 320 by 240 pixels gives about
                // 0.00266 across and 0.00264 down, so the field reads 0.0027.
                const double across = width / pixels.cx;
                const double down = height / pixels.cy;
                pixel.Format("%.4f %s", down > across ? down : across, unit.GetString());
            }
        }
    }
    SetDlgItemText(kFieldOfView, field);
    SetDlgItemText(kImageSize, size);
    SetDlgItemText(kPixelSize, pixel);
}

void OpticsDialog::OnCameraChange()
{
    FillLenses();
}

void OpticsDialog::OnLensChange()
{
    UpdateDistanceField();
    UpdateResults();
}

void OpticsDialog::OnUnitsChange()
{
    // m_unit must be current before UpdateDistanceField converts a fixed distance with it.
    RememberUnit();
    UpdateDistanceField();
    UpdateResults();
}

void OpticsDialog::OnDistanceUpdate()
{
    UpdateResults();
}

void OpticsDialog::OnApply()
{
    Apply();
}

void OpticsDialog::Apply()
{
    // Repeats the condition of the button: only the image's own camera may calibrate the image.
    if (!m_doc || SelectedCameraId() != DocumentCameraId())
        return;
    const CThermo* thermo = m_doc->GetThermo();
    CCoordinateSystem* system = CoordinateSystemOf(m_doc);
    double width = 0, height = 0;
    OpticsLens lens;
    // A field that is not positive and finite (a lens record with odd angles) or an image without
    // pixels gives no pixel size.
    if (!ComputeField(width, height, lens) || !std::isfinite(width) || !std::isfinite(height) || width <= 0 ||
        height <= 0 || !thermo || thermo->m_width <= 0 || thermo->m_height <= 0 || !system)
    {
        AfxMessageBox(TranslateText("SD037", "Invalid optics settings. Please check the supplied values."),
                      MB_ICONEXCLAMATION);
        return;
    }
    AnalysisObjects* objects = m_doc->GetAnalysisObjects();
    std::vector<AnaObject*> rulers;
    objects->CollectObjects(rulers, &IsRulerObject);
    if (!rulers.empty())
    {
        if (AfxMessageBox(TranslateText("SD038", "Present rulers have to be deleted in order to define image "
                                                 "coordinates by the optics settings. Continue?"),
                          MB_ICONQUESTION | MB_YESNO) != IDYES)
            return;
        // Redrawn while the rulers still exist, since the list holds pointers to them.
        if (auto* view = dynamic_cast<ThermoView*>(m_doc->GetView()))
            ThermoView::RedrawObjects(view, std::list<AnaObject*>(rulers.begin(), rulers.end()), false);
        objects->RemoveMatching(&IsRulerObject);
    }
    // Width and height give separate pixel sizes here, whereas the page shows just the larger one.
    // m_unit is looked up in this system to pass its index.
    system->SetCoordinateSystem(width / thermo->m_width, height / thermo->m_height, system->GetUnitIndex(m_unit));
    m_doc->SetModifiedFlag();
}
} // namespace quarnet
