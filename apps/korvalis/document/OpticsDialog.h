#pragma once
// The "Optics" page of the tools panel: from a camera's lens (its fields of view) and the object
// distance it computes the size of the imaged field and of one pixel, and "Apply" calibrates the
// document's coordinate system to that pixel size (after removing the rulers, if the user agrees).

#include "basalt/CoordinateSystem.h"
#include "basalt_desk/ClientResizeDlg.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "win/String.h"

class CComboBox;

namespace quarnet
{
class ThermoDoc;
class CThermo;

// A lens record of the page: a row of a camera's lens table, or the image's own record.
struct OpticsLens
{
    double horizontalAngle = -1.0; // degrees
    double verticalAngle = -1.0;   // degrees
    double nearest = -1.0;         // metres
    double farthest = -1.0;        // metres; equal to nearest for a fixed working distance
    CString name;
    int code = 0;

    // Same fields of view, distances and id (the name is not compared).
    bool SameOptics(const OpticsLens& other) const;
};

class OpticsDialog : public CClientResizeDlg, public AppMessageSubscriber
{
public:
    static constexpr UINT IDD = 217;
    enum : UINT
    {
        kCameraCombo = 396,
        kLensCombo = 196,
        kDistanceEdit = 220,
        kUnitsCombo = 198,
        kFieldOfView = 394,
        kImageSize = 397,
        kPixelSize = 395,
        kApply = 522,
        kUnitsLabel = 324,
        kSeparator = 747,
    };

    OpticsDialog();
    ~OpticsDialog() override;

    using CDialog::Create;
    // The hidden page inside parent.
    BOOL Create(CWnd* parent);

    // The document the page follows (none: Apply is disabled). A hidden page only remembers it and
    // applies it when shown.
    void SetDocument(ThermoDoc* doc);
    ThermoDoc* GetDocument() const { return m_doc; }
    // Whether the tools panel enables the page for the document.
    BOOL IsAvailable(ThermoDoc* doc) const;
    // The imaged field (width × height, in the unit the distance is typed in) of the selected lens
    // at the typed distance. False without a lens (outputs untouched) or for a distance that is no
    // number (width and height 0).
    bool ComputeField(double& width, double& height, OpticsLens& lens);

    void OnAppMessage(const AppMessage& message) override;

    // The values all pages share: the last distance text typed and the last lens index chosen.
    static CString& LastDistanceText();
    static int& LastLensIndex();

protected:
    BOOL OnInitDialog() override;
    // A child page is not ended by Enter or Escape.
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnCameraChange();
    afx_msg void OnLensChange();
    afx_msg void OnUnitsChange();
    afx_msg void OnDistanceUpdate();
    afx_msg void OnApply();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

private:
    CComboBox* Combo(UINT id) const;
    void ApplyDocument(ThermoDoc* doc);
    // Chooses the camera of the document's thermogram in the camera box (m_cameraId).
    void SelectDocumentCamera(const CThermo* thermo);
    void FillLenses();
    void FillUnits(const CCoordinateSystem* system);
    void RememberUnit();
    void UpdateDistanceField();
    void UpdateResults();
    void Apply();
    int SelectedCameraId() const;
    int DocumentCameraId() const;
    // The document's thermogram while the selected camera is its camera; else null.
    const CThermo* SelectedCameraThermo() const;
    // The image size in pixels the pixel size is computed for.
    CSize ImagePixels() const;
    bool SelectedLens(OpticsLens& lens, int* index) const;

    ThermoDoc* m_doc = nullptr;
    ThermoDoc* m_pendingDoc = nullptr;
    bool m_pending = false;
    int m_cameraId = -1;
    const CCoordinateSystem* m_units = nullptr;
    OpticsLens m_imageLens;
    CUnit m_unit;
    bool m_unitSelected = false;
};
} // namespace quarnet
