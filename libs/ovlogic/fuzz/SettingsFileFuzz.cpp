// Feeds arbitrary text to the reader of an image's palette adjustment ("<image>.ovsettings") as a
// scale over a thermogram takes it, then builds the palette and reads what it writes back: what
// one reading keeps must read back the same.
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
    // A small image whose pixels hold their index.
    static CRefcountPtr<CThermo> thermo = []
    {
        CRefcountPtr<CThermo> t = CThermo::Create();
        t->m_width = 16;
        t->m_height = 12;
        t->m_allocator = &CThermo::DefaultAllocator();
        t->m_temperatures = t->m_allocator->AllocDoubles(16 * 12);
        for (int i = 0; i < 16 * 12; ++i)
            t->m_temperatures[i] = 270.0 + i;
        return t;
    }();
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
