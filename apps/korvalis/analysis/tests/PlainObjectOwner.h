#pragma once
// An object owner for tests: a 64 x 64 thermogram whose temperature at (x, y) is 100 y + x, view
// coordinates equal to image coordinates, a view of a settable total size without a window, and
// the messages and object corrections the objects send.

#include "afx/PaintDC.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaObjectOwner.h"

#include <memory>
#include <vector>

namespace quarnet::test
{
class PlainObjectOwner : public AnaObjectOwner, public AnaObjectView
{
public:
    struct Message
    {
        int code;
        int param;
        void* data;
    };

    PlainObjectOwner()
    {
        thermo = CThermo::Create();
        thermo->m_width = 64;
        thermo->m_height = 64;
        temperatures.resize(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                temperatures[static_cast<size_t>(y * 64 + x)] = 100.0 * y + x;
        thermo->m_temperatures = temperatures.data();
    }
    ~PlainObjectOwner() override { thermo->m_temperatures = nullptr; }

    // A DC that measures text (the screen's).
    CDC* MeasuringDC()
    {
        if (!m_dc)
            m_dc = std::make_unique<CClientDC>(nullptr);
        return m_dc.get();
    }

    CThermo* GetThermo() override { return thermo; }
    FilterWorkBuffers* GetFilterContext() override { return nullptr; }
    AnaFilter* GetImageCorrection() override { return nullptr; }
    int GetSelectedImageIndex() override { return 0; }
    ImageRangeOI* GetRangeOfInterest() override { return nullptr; }
    const CReferenceTemperature* GetReferenceTemperature() override { return nullptr; }
    void SetReferenceTemperature(const CReferenceTemperature&) override {}
    std::vector<AnaObject*> GetObjects() override { return list; }
    void AttachLabel(AnaObject*, AnaObject*) override {}
    AnaObject* FindLabel(AnaObject*) override { return nullptr; }
    AnaObject* GetLabeledObject(AnaObject*) override { return nullptr; }
    bool IsLabelOf(AnaObject*, AnaObject*) override { return false; }
    AnaObjectView* GetView() override { return this; }
    CCoordinateSystem* GetCoordinateSystem() override { return nullptr; }
    ImageTransform* GetImageTransform() override { return nullptr; }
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
    AnaObjectChange BeginObjectChange(AnaObject*) override { return {}; }
    void EndObjectChange(const AnaObjectChange&, bool, AnaObject*, int) override { ++endedChanges; }
    void DeleteObjects(const std::vector<AnaObject*>&) override {}
    void SetObjectCorrection(AnaObject* object, const CCorrectParameterSet& set) override
    {
        corrected = object;
        correctedEmissivity = -1;
        for (int i = 0; i < set.GetParameterCount(); ++i)
            if (auto* e = dynamic_cast<const CCorrectEmissivity*>(set.GetParameter(i)))
                correctedEmissivity = e->GetDouble();
    }
    void SendAppMessage(int code, int parameter, void* data) override { messages.push_back({code, parameter, data}); }
    void SetModified() override { ++modified; }

    CWnd* GetWindow() override { return nullptr; }
    CSize GetTotalSize() override { return totalSize; }
    void InvalidateObject(AnaObject*, int) override {}
    IDialogPosition* GetDialogPosition(AnaObject*) override { return nullptr; }

    CRefcountPtr<CThermo> thermo;
    std::vector<double> temperatures;
    std::vector<AnaObject*> list;
    std::vector<Message> messages;
    CSize totalSize{64, 64};
    AnaObject* corrected = nullptr;
    double correctedEmissivity = 0;
    int modified = 0;
    int endedChanges = 0;

private:
    std::unique_ptr<CClientDC> m_dc;
};
} // namespace quarnet::test
