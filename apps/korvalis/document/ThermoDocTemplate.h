#pragma once
// The document template of thermograms: it hands out the one thermogram document and its one
// frame, never a second of either.

#include "afx/MultiDocTemplate.h"

namespace quarnet
{
class ThermoDocTemplate : public CMultiDocTemplate
{
public:
    // Resource 101, the thermogram document and view, and the frame class given (the thermogram
    // frame in the program).
    explicit ThermoDocTemplate(CRuntimeClass* frameClass);

    CDocument* CreateNewDocument() override;
    CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) override;
};
} // namespace quarnet
