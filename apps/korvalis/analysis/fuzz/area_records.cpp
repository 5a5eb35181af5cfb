// Feeds arbitrary bytes to the readers of areas: the first byte chooses the stored area record
// (the shape record of emissivity maps) or the object reader over a text or a binary stream (area
// records with their pixel masks, pairs of masks nested in them). Every area read is measured as
// the program measures it after loading: its shape region, its masked region through the
// document's range of interest and its own mask, its histogram and statistics, its properties,
// the copy of its pixels and its drawing with hatching and mask text.
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/ImageRangeOI.h"
#include "korvalis/analysis/PixelMask.h"
#include "testsupport/RecordingDC.h"
#include "win/Exception.h"

#include "korvalis/analysis/tests/PlainObjectOwner.h"
#include "testsupport/FuzzRuntimeFolder.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;

// The test owner with a document range of interest that keeps the lower values. The picture is
// 192 x 128, larger than one part of the masked walk takes, so that a large area's walk is split
// into parts as it is on a camera's picture.
class Owner : public test::PlainObjectOwner
{
public:
    Owner() : PlainObjectOwner(192, 128)
    {
        range = new ImageRangeOI();
        range->SetLimits(picture, 2, 0, 3000, 1);
    }
    ImageRangeOI* GetRangeOfInterest() override { return range; }
    CRefcountPtr<ImageRangeOI> range;
};

unsigned Measure(Owner& owner, AnaObject* object, test::RecordingDC& dc)
{
    auto* area = dynamic_cast<AnaHistObj*>(object);
    if (!area)
        return 0;
    CThermo* thermo = owner.GetThermo();
    const CRect image(0, 0, thermo->m_width, thermo->m_height);
    area->UpdateGeometry(image);
    area->PrepareCalculation(thermo);
    area->Calculate(thermo);
    unsigned sum = 0;
    double lo = 0, hi = 0, avg = 0;
    area->GetMinMaxAvg(lo, hi, avg);
    sum += lo <= hi ? 1u : 0u;
    std::vector<AnaObjectPropertyInfo> properties;
    sum += static_cast<unsigned>(area->GetProperties(properties));
    std::vector<double> copy(static_cast<size_t>(image.Width()) * image.Height(), 0.0);
    area->CopyPixels(copy.data(), thermo->m_temperatures, image.Width(), image.Width(), image);
    sum += static_cast<unsigned>(area->GetAreaTemperatures().size());
    std::vector<POINT> runs;
    sum += static_cast<unsigned>(area->GetRuns(runs, false));
    area->Draw(&dc.Dc(), true, false);
    sum += area->TestState(AnaObject::e_StateMasked) ? 1u : 0u;
    COStreamText again;
    area->WriteObject(&again);
    sum += static_cast<unsigned>(again.GetString().GetLength());
    return sum;
}

unsigned ReadAll(Owner& owner, IIStream* stream, test::RecordingDC& dc)
{
    unsigned sum = 0;
    try
    {
        std::unique_ptr<AnaObject> object;
        while (AnaObject::ReadObject(&owner, stream, object) && object)
            sum += Measure(owner, object.get(), dc);
    }
    catch (CException* e)
    {
        // A malformed record ends the reading.
        e->Delete();
    }
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Owner* owner = []
    {
        // As the program runs: the user's locale, which Qt takes from the environment.
        std::setlocale(LC_ALL, "");
        test::EnsureFuzzRuntimeFolder("areas-fuzz");
        return new Owner();
    }();
    static test::RecordingDC* dc = new test::RecordingDC(64, 64);
    dc->Clear();
    if (size == 0)
        return 0;
    unsigned sum = 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (mode == 's')
    {
        if (std::unique_ptr<AnaHistObj> area = AnaHistObj::CreateFromShapeRecord(owner, data, size))
            sum += Measure(*owner, area.get(), *dc);
    }
    else if (mode == 't')
    {
        CIStreamText text;
        text.OpenFromString(CString(reinterpret_cast<const char*>(data), static_cast<int>(size)), "fuzz");
        sum += ReadAll(*owner, &text, *dc);
    }
    else
    {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
        if (memory && size)
        {
            std::memcpy(GlobalLock(memory), data, size);
            GlobalUnlock(memory);
        }
        CStreamMemory binary(memory, TRUE);
        sum += ReadAll(*owner, &binary, *dc);
    }
    return static_cast<int>(sum & 0);
}
