#pragma once
// The one palette scale all pictures of a composition share, so their colours compare while they
// are arranged: a front end whose scale spans the values of every picture and hands itself on to
// each of them whenever it changes.

#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "kalo/core/PalScaleHost.h"

#include <memory>

namespace quarnet
{
class CComposeDoc;
class ComposedPicture;

// The host over all pictures of the document: values are shown as they are, the ranges are the
// union of the pictures' ranges.
class ComposePalScaleHost : public PalScaleHost
{
public:
    explicit ComposePalScaleHost(CComposeDoc* document) : m_document(document) {}

    int IsSingleSource() override { return 1; }
    int HasThermo() override;
    int IsRawMode() override { return 0; }
    double ToHostValue(const double& value) override { return value; }
    double FromHostValue(const double& value) override { return value; }
    CString GetUnitText() override;
    int GetRange(int type, double& min, double& max) override;
    void SetCustomRange(double min, double max) override;
    int GetCustomRange(double& min, double& max) override;

    // The data and the range changed: the scale takes them up again.
    void NotifyChanged(const void* sender);
    // The document goes: the host answers as one without data.
    void Detach() { m_document = nullptr; }

private:
    CComposeDoc* m_document;
    double m_customMin = 0.0;
    double m_customMax = -1.0;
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
