#pragma once
// The owner the analysis objects of a thermogram document have: it hands them the document's
// thermogram, transforms, view, labels, undo history and message bus. The document makes its own
// read-write one; diagrams and statistics that evaluate the document's objects without changing
// it make read-only ones, through which no edit, undo step or message reaches the document.

#include "basalt/CoordinateSystem.h"
#include "korvalis/analysis/AnaObjectOwner.h"
#include "korvalis/filters/FilterWorkBuffers.h"
#include "korvalis/shell/AppMessageSubscriber.h"

namespace quarnet
{
class ThermoDoc;

class AnaObjectOwnerThermoDoc;

// The view part of the document owner: the document's view window.
class AnaObjectOwnerThermoView : public AnaObjectView
{
public:
    explicit AnaObjectOwnerThermoView(AnaObjectOwnerThermoDoc* owner) : m_owner(owner) {}
    CWnd* GetWindow() override;
    CSize GetTotalSize() override;
    void InvalidateObject(AnaObject* object, int flag) override;
    IDialogPosition* GetDialogPosition(AnaObject* object) override;

private:
    AnaObjectOwnerThermoDoc* m_owner;
};

class AnaObjectOwnerThermoDoc : public AnaObjectOwner, public AppMessageSubscriber
{
public:
    AnaObjectOwnerThermoDoc(ThermoDoc* document, bool readOnly);
    ~AnaObjectOwnerThermoDoc() override;

    ThermoDoc* GetDocument() const { return m_document; }
    bool IsReadOnly() const { return m_readOnly != 0; }

    CThermo* GetThermo() override;
    FilterWorkBuffers* GetFilterContext() override { return &m_filterContext; }
    AnaFilter* GetImageCorrection() override;
    int GetSelectedImageIndex() override;
    ImageRangeOI* GetRangeOfInterest() override;
    UndoHistory* GetUndoHistory() override;
    const CReferenceTemperature* GetReferenceTemperature() override;
    void SetReferenceTemperature(const CReferenceTemperature& reference) override;
    std::vector<AnaObject*> GetObjects() override;
    void AttachLabel(AnaObject* object, AnaObject* label) override;
    AnaObject* FindLabel(AnaObject* object) override;
    AnaObject* GetLabeledObject(AnaObject* label) override;
    bool IsLabelOf(AnaObject* object, AnaObject* label) override;
    AnaObjectView* GetView() override { return &m_view; }
    CCoordinateSystem* GetCoordinateSystem() override { return &m_coordinates; }
    ImageTransform* GetImageTransform() override;
    double GetZoom() override;
    double GetStandardZoom() override;
    void ImageToViewRect(CRect& out, const CRect& rect) override;
    void ImageToViewPoint(CPoint& out, const CPoint& point) override;
    void ViewToImageRect(CRect& out, const CRect& rect) override;
    void ViewToImagePoint(CPoint& out, const CPoint& point) override;
    void ViewToImagePixelCenter(CPoint& out, const CPoint& point) override;
    void ImageToViewPixelCenter(CPoint& out, const CPoint& point) override;
    void GetPaletteRange(double& minimum, double& maximum) override;
    PalScale* GetPalScale() override;
    AnaObjectChange BeginObjectChange(AnaObject* object) override;
    void EndObjectChange(const AnaObjectChange& change, bool commit, AnaObject* object, int parameter) override;
    void DeleteObjects(const std::vector<AnaObject*>& objects) override;
    void SetObjectCorrection(AnaObject* object, const CCorrectParameterSet& set) override;
    void SendAppMessage(int code, int parameter, void* data) override;
    void SetModified() override;

    // Every message goes on to the document's objects (not through a read-only owner).
    void OnAppMessage(const AppMessage& message) override;

private:
    int PixelCenterShift() const;

    ThermoDoc* m_document;
    FilterWorkBuffers m_filterContext;
    AnaObjectOwnerThermoView m_view;
    int m_readOnly;
    CCoordinateSystem m_coordinates;
};
} // namespace quarnet
