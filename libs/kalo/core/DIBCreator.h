#pragma once
// Turns a thermogram into an 8-bit palette-indexed bitmap through a palette scale: every pixel
// becomes the index of a palette colour. Raw values are mapped with integer arithmetic, rows are
// done in parallel and written bottom-up, as the bitmap stores them.

#include "basalt/RefCount.h"

namespace quarnet
{

class CDIBWrapper;
class CThermo;
class PalScale;

class CDIBCreator : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Writes one index per pixel into dib, which must be an 8-bit bitmap of the thermogram's
    // size; anything else, or an empty palette, leaves it untouched. Sets the thermogram's
    // current range to the scale's range.
    virtual void CreateDIB(CDIBWrapper& dib, CThermo& thermo, const PalScale& scale);
};

} // namespace quarnet
