#pragma once
// The vendor types registered by the vendor test program.

#include "kalo/formats/flir_nec/KaloTypeFlirAFF.h"
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"
#include "kalo/formats/flir_nec/KaloTypeNEC.h"
#include "kalo/formats/tcr/KaloTypeLumivar.h"

namespace quarnet::test
{
CKaloTypeLumivar& Lumivar();
CKaloTypeFlirFFF& FlirFFF();
CKaloTypeFlirAFF& FlirAFF();
CKaloTypeNEC& Nec();
} // namespace quarnet::test
