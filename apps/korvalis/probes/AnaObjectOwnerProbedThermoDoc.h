#pragma once
// The owner of analysis objects that live on a probed copy of a document's data (measurement probes
// and trends). There is no view: coordinates pass unchanged over a 1000 x 1000 image transform, the
// zoom is 1, the palette range 0 to 100, and edits, labels and messages go nowhere.

#include "basalt/CoordinateSystem.h"
#include "basalt/ImageTransform.h"
#include "basalt/RefCount.h"
#include "korvalis/analysis/AnaObjectOwner.h"

namespace quarnet
{
class ThermoDocProbedData;

class AnaObjectOwnerProbedThermoDoc : public AnaObjectOwner
{
public:
    // The data is not owned and must outlive the owner.
    explicit AnaObjectOwnerProbedThermoDoc(ThermoDocProbedData* data);
    ~AnaObjectOwnerProbedThermoDoc() override;

    CThermo* GetThermo() override;
    FilterWorkBuffers* GetFilterContext() override;
    // An emissivity filter made for the probed thermogram on the first call, then kept.
    AnaFilter* GetImageCorrection() override;
    int GetSelectedImageIndex() override;
    ImageRangeOI* GetRangeOfInterest() override;
    const CReferenceTemperature* GetReferenceTemperature() override;
    void SetReferenceTemperature(const CReferenceTemperature&) override {}
    std::vector<AnaObject*> GetObjects() override;
    void AttachLabel(AnaObject*, AnaObject*) override {}
    AnaObject* FindLabel(AnaObject*) override { return nullptr; }
    AnaObject* GetLabeledObject(AnaObject*) override { return nullptr; }
    bool IsLabelOf(AnaObject*, AnaObject*) override { return false; }
    AnaObjectView* GetView() override { return &m_view; }
    CCoordinateSystem* GetCoordinateSystem() override { return &m_coordinates; }
    ImageTransform* GetImageTransform() override { return &m_transform; }
    double GetZoom() override { return 1.0; }
    double GetStandardZoom() override { return 1.0; }
    void ImageToViewRect(CRect& out, const CRect& rect) override { out = rect; }
    void ImageToViewPoint(CPoint& out, const CPoint& point) override { out = point; }
    void ViewToImageRect(CRect& out, const CRect& rect) override { out = rect; }
    void ViewToImagePoint(CPoint& out, const CPoint& point) override { out = point; }
    void ViewToImagePixelCenter(CPoint& out, const CPoint& point) override { out = point; }
    void ImageToViewPixelCenter(CPoint& out, const CPoint& point) override { out = point; }
    void GetPaletteRange(double& minimum, double& maximum) override
    {
        minimum = 0;
        maximum = 100;
    }
    PalScale* GetPalScale() override { return nullptr; }
    AnaObjectChange BeginObjectChange(AnaObject*) override { return AnaObjectChange{}; }
    void EndObjectChange(const AnaObjectChange&, bool, AnaObject*, int) override {}
    void DeleteObjects(const std::vector<AnaObject*>&) override {}
    void SetObjectCorrection(AnaObject*, const CCorrectParameterSet&) override {}
    void SendAppMessage(int, int, void*) override {}
    void SetModified() override {}

private:
    // No window: nothing is drawn or placed.
    class ProbedView : public AnaObjectView
    {
    public:
        CWnd* GetWindow() override { return nullptr; }
        CSize GetTotalSize() override { return CSize(0, 0); }
        void InvalidateObject(AnaObject*, int) override {}
        IDialogPosition* GetDialogPosition(AnaObject*) override { return nullptr; }
    };

    ThermoDocProbedData* m_data;
    ProbedView m_view;
    CCoordinateSystem m_coordinates;
    ImageTransform m_transform{1000, 1000};
    CRefcountPtr<AnaFilter> m_imageCorrection;
};
} // namespace quarnet
