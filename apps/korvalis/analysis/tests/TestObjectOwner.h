/*
 * Plays both the owner and the view that analysis objects talk to, since GetView returns the
 * object itself. Objects reach the test's data through getters that hand out the public fields,
 * while their messages and changes land in a message list and plain counters for the test to read
 * afterwards. The remaining services answer with null, a constant or nothing at all. A derived
 * owner can override single answers, such as the total size, and keep the rest.
 */
#pragma once
// An owner for analysis objects in tests: coordinates pass unchanged (or scaled by a whole zoom),
// the thermogram and the objects are the test's, and what the objects send is recorded.

#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaObject.h"

#include <vector>

namespace quarnet::test
{
class TestObjectOwner : public AnaObjectOwner, public AnaObjectView
{
public:
    struct Message
    {
        int code;
        int parameter;
        // A bare pointer, neither owned nor kept alive here: compare it freely, but follow it only
        // while its target still exists.
        void* data;
    };

    // Borrowed from the test or the derived owner, which must keep it alive; null until one of
    // them sets it.
    CThermo* thermo = nullptr;
    std::vector<AnaObject*> objects;
    std::vector<Message> messages;
    int zoom = 1;
    int modified = 0;
    int changesBegun = 0;
    int changesEnded = 0;

    CThermo* GetThermo() override { return thermo; }
    FilterWorkBuffers* GetFilterContext() override { return nullptr; }
    AnaFilter* GetImageCorrection() override { return nullptr; }
    int GetSelectedImageIndex() override { return 0; }
    ImageRangeOI* GetRangeOfInterest() override { return nullptr; }
    const CReferenceTemperature* GetReferenceTemperature() override { return nullptr; }
    void SetReferenceTemperature(const CReferenceTemperature&) override {}
    std::vector<AnaObject*> GetObjects() override { return objects; }
    void AttachLabel(AnaObject*, AnaObject*) override {}
    AnaObject* FindLabel(AnaObject*) override { return nullptr; }
    AnaObject* GetLabeledObject(AnaObject*) override { return nullptr; }
    bool IsLabelOf(AnaObject*, AnaObject*) override { return false; }
    AnaObjectView* GetView() override { return this; }
    CCoordinateSystem* GetCoordinateSystem() override { return nullptr; }
    ImageTransform* GetImageTransform() override { return nullptr; }
    double GetZoom() override { return zoom; }
    double GetStandardZoom() override { return 1.0; }
    void ImageToViewRect(CRect& out, const CRect& r) override
    {
        out = CRect(r.left * zoom, r.top * zoom, r.right * zoom, r.bottom * zoom);
    }
    void ImageToViewPoint(CPoint& out, const CPoint& p) override { out = CPoint(p.x * zoom, p.y * zoom); }
    void ViewToImageRect(CRect& out, const CRect& r) override
    {
        // Whole-number division drops the fraction, so a round trip is not exact: at zoom 2 the
        // view x 5 becomes image x 2, which maps back to 4. Zoom must not be 0.
        out = CRect(r.left / zoom, r.top / zoom, r.right / zoom, r.bottom / zoom);
    }
    void ViewToImagePoint(CPoint& out, const CPoint& p) override { out = CPoint(p.x / zoom, p.y / zoom); }
    void ViewToImagePixelCenter(CPoint& out, const CPoint& p) override { ViewToImagePoint(out, p); }
    void ImageToViewPixelCenter(CPoint& out, const CPoint& p) override { ImageToViewPoint(out, p); }
    void GetPaletteRange(double& minimum, double& maximum) override
    {
        minimum = 0;
        maximum = 100;
    }
    PalScale* GetPalScale() override { return nullptr; }
    AnaObjectChange BeginObjectChange(AnaObject*) override
    {
        ++changesBegun;
        return {};
    }
    void EndObjectChange(const AnaObjectChange&, bool commit, AnaObject* object, int parameter) override
    {
        // Both counters rise for a dropped change as well, so modified does not prove a commit;
        // only the message does.
        ++changesEnded;
        ++modified;
        if (commit)
            messages.push_back({27, parameter, object});
    }
    void DeleteObjects(const std::vector<AnaObject*>&) override {}
    void SetObjectCorrection(AnaObject*, const CCorrectParameterSet&) override {}
    void SendAppMessage(int code, int parameter, void* data) override { messages.push_back({code, parameter, data}); }
    void SetModified() override { ++modified; }

    // The view part.
    CWnd* GetWindow() override { return nullptr; }
    CSize GetTotalSize() override { return CSize(0, 0); }
    void InvalidateObject(AnaObject*, int) override {}
    IDialogPosition* GetDialogPosition(AnaObject*) override { return nullptr; }
};
} // namespace quarnet::test
