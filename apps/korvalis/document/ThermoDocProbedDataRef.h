#pragma once
// The live, reference-counted form of probed document data: it answers the document's own
// thermogram, image chain, filter work memory and analysis objects at the time it is asked, so a
// probe over it always sees the document as it is now.

#include "korvalis/probes/ThermoDocProbedData.h"

namespace quarnet
{
class ThermoDoc;

class ThermoDocProbedDataRef : public ThermoDocProbedData
{
public:
    // The document must outlive the data (the document's own user data keeps it, so it does).
    ThermoDocProbedDataRef(ThermoDoc* document, int options);

    CThermo* GetThermo() const override;
    FilterWorkBuffers* GetFilterContext() override;
    AnaFilterList* GetImageChain() override;
    std::vector<AnaObject*> GetObjects() const override;

    ThermoDoc* GetDocument() const { return m_document; }

private:
    ThermoDoc* m_document;
    int m_options;
};
} // namespace quarnet
