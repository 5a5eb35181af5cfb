#pragma once
// What a palette-scale pane or a document shows and edits: a palette scale over the values of the
// data on show. A front end owns its scale and the host behind it; documents of image sets use a
// front end of their own, the single-thermogram front end stands for one image or for none.

#include "basalt/RefCount.h"

#include <memory>

namespace quarnet
{
class CThermo;
class PalScale;
class PalScaleHostSingleThermo;

class PalScaleFrontEnd : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    ~PalScaleFrontEnd() override = default;
    // The scale the front end shows; never null.
    virtual PalScale* GetPalScale() = 0;
    // The thermogram on show changed (null: none).
    virtual void SetThermo(CThermo* /*thermo*/, const void* /*sender*/) {}
    // What the automatic range is computed from changed: imageWide 1 when the whole image's values
    // changed (corrections, composite choice), 0 when only analysis objects did.
    virtual void OnRangeSourceChanged(int /*imageWide*/, int /*reserved*/) {}
};

// A front end over one thermogram (or none): a single-thermogram host and its scale.
class PalScaleFrontEndSingleThermo : public PalScaleFrontEnd
{
public:
    PalScaleFrontEndSingleThermo();
    ~PalScaleFrontEndSingleThermo() override;
    PalScaleFrontEndSingleThermo(const PalScaleFrontEndSingleThermo&) = delete;
    PalScaleFrontEndSingleThermo& operator=(const PalScaleFrontEndSingleThermo&) = delete;

    PalScale* GetPalScale() override { return m_scale.get(); }
    void SetThermo(CThermo* thermo, const void* sender) override;
    PalScaleHostSingleThermo* GetHost() const { return m_host; }
    // How often the automatic range sources were reported changed (for the pane's redraw).
    int GetRangeSourceChanges() const { return m_rangeSourceChanges; }
    void OnRangeSourceChanged(int imageWide, int reserved) override;

private:
    CRefcountPtr<PalScaleHostSingleThermo> m_host;
    std::unique_ptr<PalScale> m_scale;
    int m_rangeSourceChanges = 0;
};
} // namespace quarnet
