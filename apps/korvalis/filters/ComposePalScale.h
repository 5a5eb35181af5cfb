#pragma once
// The one palette scale all pictures of a composition share, so their colours compare while they
// are arranged: a front end whose scale spans the values of every picture and hands itself on to
// each of them whenever it changes.

#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "korvalis/filters/PictureSetPalScaleHost.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CComposeDoc;
class ComposedPicture;

// The host over all pictures of the document.
class ComposePalScaleHost : public PictureSetPalScaleHost
{
public:
    explicit ComposePalScaleHost(CComposeDoc* document) : m_document(document) {}
    // The document goes: the host answers as one without data.
    void Detach() { m_document = nullptr; }

protected:
    std::vector<CThermo*> GetThermos() const override;

private:
    CComposeDoc* m_document;
};

class ComposePalScaleFrontEnd : public PalScaleFrontEnd, public PalScaleEventSink
{
public:
    explicit ComposePalScaleFrontEnd(CComposeDoc* document);
    ~ComposePalScaleFrontEnd() override;
    ComposePalScaleFrontEnd(const ComposePalScaleFrontEnd&) = delete;
    ComposePalScaleFrontEnd& operator=(const ComposePalScaleFrontEnd&) = delete;

    PalScale* GetPalScale() override { return m_scale.get(); }
    int IsEditable() override { return 1; }
    int HasExtraTools() override { return 1; }
    void OnBound(int) override {}

    // Hands the scale's palette and range to the picture.
    void AssignTo(ComposedPicture* picture, int palette = 1, int range = 1);
    // The pictures changed: the range follows them.
    void RefreshRange();
    void Detach();

    void OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data) override;
    void OnPalScaleEnabledChanged(PalScale&) override {}

private:
    CComposeDoc* m_document;
    CRefcountPtr<ComposePalScaleHost> m_host;
    std::unique_ptr<PalScale> m_scale;
};
} // namespace quarnet
