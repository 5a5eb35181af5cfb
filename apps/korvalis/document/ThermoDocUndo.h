/*
 * Adapts a ThermoDoc to the UndoDocument interface, through which the undo history reads and
 * restores document state. The adapter keeps no copy of that state, so an answer reflects the
 * document at the moment of the call.
 */
#pragma once
// What the undo history needs of a thermogram document.

#include "korvalis/analysis/UndoHistory.h"

namespace quarnet
{
class ThermoDoc;

class ThermoDocUndo : public UndoDocument
{
public:
    explicit ThermoDocUndo(ThermoDoc* document) : m_document(document) {}

    AnalysisObjects* GetObjects() override;
    AnaObjectOwner* GetOwner() override;
    const CThermo* GetThermo() override;
    AnaFilterList* GetFilterList(AnaObject* object) override;
    UndoChangeArea CollectChangeArea(const std::vector<AnaObject*>& objects) override;
    void RefreshArea(const UndoChangeArea& area, const std::vector<AnaObject*>& changed) override;
    void RedrawObjects(const std::vector<AnaObject*>& objects) override;
    void InvalidateView() override;
    void SendAppMessage(int code, int parameter, void* data) override;
    bool GetVisualLayerInfo(CKaloVisualLayerInfo& info) override;
    void SetVisualLayerInfo(const CKaloVisualLayerInfo& info) override;
    ExtremaParameters GetExtremaParameters() override;
    void SetExtremaParameters(const ExtremaParameters& parameters) override;
    void GetRangeOfInterest(int& limits, double& min, double& max) override;
    void SetRangeOfInterest(int limits, double min, double max) override;

private:
    // Not owned, and used without a test for null: a document must be given and must still exist
    // whenever a method is called.
    ThermoDoc* m_document;
};
} // namespace quarnet
