#pragma once
// A palette made from a bitmap's colour table.

#include "gdi/GdiObject.h"

namespace quarnet
{
class CDIB;

class CDIBPal : public CPalette
{
public:
    // Takes the bitmap's colour count entries of its colour table; FALSE when it has none.
    BOOL Create(const CDIB* dib);
};
} // namespace quarnet
