#pragma once
// What an OLE container shows of the thermogram document: the picture the view shows (or the
// standard picture while no view is shown), measured in 0.01 mm.

#include "afx/OleServerItem.h"

namespace quarnet
{
class ThermoDoc;

class ThermoServerItem : public COleServerItem
{
public:
    explicit ThermoServerItem(ThermoDoc* document);

    ThermoDoc* GetThermoDoc() const;
    void Serialize(CArchive& ar) override;
    BOOL OnGetExtent(DVASPECT dwDrawAspect, CSize& rSize) override;
    BOOL OnDraw(CDC* pDC, CSize& rSize) override;
};
} // namespace quarnet
