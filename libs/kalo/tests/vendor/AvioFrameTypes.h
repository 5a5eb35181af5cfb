#pragma once
// The Avio TVS frame types and the line-scanner type, registered by the vendor test program.

#include "kalo/formats/avio_dias/KaloTypeLSF.h"
#include "kalo/formats/avio_dias/KaloTypeTVS100.h"
#include "kalo/formats/avio_dias/KaloTypeTVS2000.h"
#include "kalo/formats/avio_dias/KaloTypeTVS2000i.h"

namespace quarnet::test
{
CKaloTypeTVS100& Tvs100();
CKaloTypeTVS2000& Tvs2000();
CKaloTypeTVS2000i& Tvs2000i();
CKaloTypeLSF& LineScanner();
} // namespace quarnet::test
