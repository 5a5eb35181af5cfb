#pragma once
// The palette scales of the subtraction mode: one shared by both source pictures, over the union
// of their ranges, and one for the difference picture, grey and symmetric around zero.

#include "basalt/RefCount.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "kalo/core/PalScaleHost.h"
#include "korvalis/filters/PictureSetPalScaleHost.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CSubtractDoc;
class ThermoPicture;

// The host of the source scale: the sources of the document, as they are.
class SubtractPalScaleHost : public PictureSetPalScaleHost
{
public:
    explicit SubtractPalScaleHost(CSubtractDoc* document) : m_document(document) {}

protected:
    std::vector<CThermo*> GetThermos() const override;

private:
    CSubtractDoc* m_document;
};

class SubtractPalScaleFrontEnd : public PalScaleFrontEnd, public PalScaleEventSink
{
public:
    explicit SubtractPalScaleFrontEnd(CSubtractDoc* document);
    ~SubtractPalScaleFrontEnd() override;
    SubtractPalScaleFrontEnd(const SubtractPalScaleFrontEnd&) = delete;
    SubtractPalScaleFrontEnd& operator=(const SubtractPalScaleFrontEnd&) = delete;

    // Hands the scale (palette and current range) to the picture.
    void AssignTo(ThermoPicture* picture);
    // The sources changed: the scale computes its range again.
    void RefreshRange();

    PalScale* GetPalScale() override { return m_scale.get(); }
    int IsEditable() override { return 1; }
    int HasExtraTools() override { return 0; }
    void OnBound(int) override {}
    void BeginUserChange() override {}
    void EndUserChange(int, int) override {}

    // A change of the scale goes to both sources.
    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale&) override {}

private:
    void Assign(ThermoPicture* picture, int palette, int range);

    CSubtractDoc* m_document;
    CRefcountPtr<SubtractPalScaleHost> m_host;
    std::unique_ptr<PalScale> m_scale;
};

class SubtractResultPalScaleFrontEnd : public PalScaleFrontEnd, public PalScaleEventSink
{
public:
    SubtractResultPalScaleFrontEnd();
    ~SubtractResultPalScaleFrontEnd() override;
    SubtractResultPalScaleFrontEnd(const SubtractResultPalScaleFrontEnd&) = delete;
    SubtractResultPalScaleFrontEnd& operator=(const SubtractResultPalScaleFrontEnd&) = delete;

    void SetPicture(ThermoPicture* picture);
    ThermoPicture* GetPicture() const { return m_picture; }

    PalScale* GetPalScale() override { return m_scale.get(); }
    int IsEditable() override { return 0; }
    int HasExtraTools() override { return 0; }
    void OnBound(int) override {}
    void BeginUserChange() override {}
    void EndUserChange(int, int) override {}

    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale&) override {}

private:
    CRefcountPtr<PalScaleHostSingleThermo> m_host;
    std::unique_ptr<PalScale> m_scale;
    CRefcountPtr<ThermoPicture> m_picture;
};
} // namespace quarnet
