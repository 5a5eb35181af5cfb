#pragma once
// Keeps isotherm 6 of the document's palette in step with the dew-point correction parameter:
// shown at the dew point while the parameter's isoline is on, removed otherwise.

#include "basalt/Prop.h"

class CWnd;

namespace quarnet
{
class CCorrectParameterSet;
class CPropDewPoint;
class ThermoDoc;

class CDewPointSentry final : public IPropSink
{
public:
    // Listens to the set's dew-point parameter when it has one.
    CDewPointSentry(ThermoDoc* document, CCorrectParameterSet* set);
    ~CDewPointSentry();
    CDewPointSentry(const CDewPointSentry&) = delete;
    CDewPointSentry& operator=(const CDewPointSentry&) = delete;

    CPropDewPoint* GetDewPoint() const { return m_dewPoint; }
    // Shows the dew-point editor; when confirmed the set is applied to the whole image (undo, both
    // dynamic maps kept) and the document is marked modified. 1 when confirmed; 0 without a
    // dew-point parameter.
    int EditDewPoint(CWnd* parent);
    // The isotherm follows the parameter's events; other properties are ignored. Always 1.
    int OnEvent(const IProp* source, CPropEventData* data) override;

private:
    ThermoDoc* m_document;
    CCorrectParameterSet* m_set;
    CPropDewPoint* m_dewPoint = nullptr;
};
} // namespace quarnet
