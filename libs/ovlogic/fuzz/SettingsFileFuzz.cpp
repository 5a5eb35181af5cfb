// Feeds arbitrary text to the reader of an image's palette adjustment ("<image>.ovsettings") as a
// scale over a thermogram takes it, then builds the palette and reads what it writes back: what
// one reading keeps must read back the same.
#include "FuzzThermo.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/Palette.h"
#include "kalo/core/Thermo.h"
#include "ovlogic/Measurement.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quarnet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CRefcountPtr<CThermo> thermo = MakeFuzzThermo(270.0);
    CRefcountPtr<PalScaleHostSingleThermo> host(new PalScaleHostSingleThermo());
    host->SetThermo(thermo, nullptr);
    PalScale scale(*host);
    CMeasurement::ApplyPaletteRecord(scale, std::string(reinterpret_cast<const char*>(data), size));
    double low = 0, high = 0;
    scale.GetRangeMinMax(low, high);
    KaloPalette palette;
    scale.GetPalette(palette);
    const std::string written = CMeasurement::FormatPaletteRecord(scale);
    CRefcountPtr<PalScaleHostSingleThermo> otherHost(new PalScaleHostSingleThermo());
    otherHost->SetThermo(thermo, nullptr);
    PalScale again(*otherHost);
    CMeasurement::ApplyPaletteRecord(again, written);
    if (CMeasurement::FormatPaletteRecord(again) != written)
        std::abort();
    return 0;
}
