// Feeds arbitrary bytes to the mask reader, as a text stream and as a binary memory stream: a
// record whose value is a composite holding mask records, as areas and pairs store them. Every mask
// it accepts goes on as the program would use it: its selection over a thermogram with
// temperatures and over one without, its text, and its record written again.
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"
#include "korvalis/analysis/PixelMask.h"
#include "win/Exception.h"

#include "korvalis/analysis/tests/MaskTestImages.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using namespace quarnet;

void ReadAndUse(IIStream* stream, const std::vector<const CThermo*>& thermos, unsigned& sum)
{
    try
    {
        CString name;
        while (stream->BeginRecordIn(name))
        {
            CRefcountPtr<PixelMask> mask = PixelMask::ReadFromComposite(stream);
            if (!mask)
                continue;
            for (const CThermo* thermo : thermos)
            {
                sum += static_cast<unsigned>(CountSelectedPixels(*mask, thermo));
                CString text;
                mask->Describe(text, thermo);
                sum += static_cast<unsigned>(text.GetLength());
            }
            sum += mask->SelectsAll() ? 1u : 0u;
            COStreamText again;
            PixelMask::WriteToComposite(&again, mask);
            sum += static_cast<unsigned>(again.GetString().GetLength());
        }
    }
    catch (CException* e)
    {
        // A malformed record ends the reading.
        e->Delete();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static test::MaskImage* withTemperatures =
        new test::MaskImage(16, 12, [](int x, int y) { return (x < 8 ? 280.0 : 300.0) + 0.5 * y; });
    static test::MaskImage* plain = new test::MaskImage(
        7, 5, [](int x, int y) { return x * 3.0 - y; }, false);
    const std::vector<const CThermo*> thermos{withTemperatures->thermo, plain->thermo};
    unsigned sum = 0;
    {
        CIStreamText text;
        text.OpenFromString(CString(reinterpret_cast<const char*>(data), static_cast<int>(size)), "fuzz");
        ReadAndUse(&text, thermos, sum);
    }
    {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
        if (memory && size)
        {
            std::memcpy(GlobalLock(memory), data, size);
            GlobalUnlock(memory);
        }
        CStreamMemory binary(memory, TRUE);
        ReadAndUse(&binary, thermos, sum);
    }
    return static_cast<int>(sum & 0);
}
