// Feeds arbitrary bytes to the object reader, first as a text stream and then as a binary memory
// stream; every object it accepts goes on as the program would use it: into a container (numbered
// and renumbered), drawn, hit-tested, walked, calculated and written again.
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/CProfCrossObj.h"
#include "win/Exception.h"

#include "korvalis/analysis/tests/PlainObjectOwner.h"
#include "korvalis/analysis/tests/TestClasses.h"
#include "testsupport/FuzzRuntimeFolder.h"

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

// The class-specific steps hang on dynamic_cast, so an object of another class gets just the
// common calls. Results are folded into sum, an unsigned value whose wrap-around is harmless.
// Removal from the container waits until the loop over its list has ended.
void Exercise(AnaObjectOwner* owner, AnalysisObjects& objects, CDC* dc, unsigned& sum)
{
    CThermo* thermo = owner->GetThermo();
    for (AnaObject* object : objects.GetObjects())
    {
        object->Calculate(thermo);
        object->Draw(dc, true, false);
        object->Draw(dc, false, true);
        object->DrawHandles(dc, RGB(255, 0, 0));
        int distance = 0;
        sum += object->HitTest(CPoint(10, 10), distance) ? 1u : 0u;
        sum += static_cast<unsigned>(object->GetName(true).GetLength());
        if (auto* line = dynamic_cast<AnaBaseLineObj*>(object))
        {
            std::vector<POINT> pixels;
            line->GetPixels(CRect(0, 0, 16, 16), pixels);
            sum += static_cast<unsigned>(pixels.size());
            CRect rect;
            line->GetBoundingRect(rect, dc);
        }
        if (auto* profile = dynamic_cast<AnaProfObj*>(object))
        {
            // As the document computes a profile: pixels, values, statistics, properties and the
            // on-image profile.
            profile->UpdateGeometry(CRect(0, 0, thermo->m_width, thermo->m_height));
            // This is a second calculation for a profile: the one at the top of the loop ran
            // before UpdateGeometry had been given the picture's rectangle.
            profile->Calculate(thermo);
            double lo = 0, hi = 0, avg = 0;
            profile->GetMinMaxAvg(lo, hi, avg);
            int peaks = 0, valleys = 0;
            profile->GetPeaksValleys(&peaks, &valleys);
            // The comparison counts 0 when either value is NaN, so odd temperatures change the sum
            // but stop nothing.
            sum += static_cast<unsigned>(peaks + valleys) + (lo <= hi ? 1u : 0u);
            sum += profile->GetLength() > 0 ? 1u : 0u;
            std::vector<AnaObjectPropertyInfo> properties;
            sum += static_cast<unsigned>(object->GetProperties(properties));
            sum += static_cast<unsigned>(profile->GetProfileTemperatures().size());
            for (int i = 0; i < profile->GetMarkerCount(); ++i)
                sum += static_cast<unsigned>(profile->GetMarker(i)->GetIndex());
            profile->OnAdded();
            profile->SetShowOnImageProfile(true);
            profile->Draw(dc, false, false);
            CRect rect;
            profile->GetBoundingRect(rect, dc);
        }
        if (auto* spot = dynamic_cast<AnaPointObj*>(object))
        {
            double lo = 0, hi = 0, avg = 0;
            spot->GetMinMaxAvg(lo, hi, avg);
            sum += lo == hi ? 1u : 0u;
        }
    }
    sum += objects.HitTestObjects(CPoint(3, 3)) ? 1u : 0u;
    // front() needs a non-empty list, and input whose first record is malformed leaves none.
    if (!objects.GetObjects().empty())
    {
        AnaObject* first = objects.GetObjects().front();
        objects.SetActiveObject(first, true, true);
        sum += objects.FindLabel(first) ? 1u : 0u;
        // From here on first is not used again. The writing below covers what is left, so a
        // container that held one object writes nothing.
        objects.RemoveObject(first);
    }
    COStreamText again;
    for (AnaObject* object : objects.GetObjects())
        object->WriteObject(&again);
    sum += static_cast<unsigned>(again.GetString().GetLength());
}

void ReadAll(AnaObjectOwner* owner, IIStream* stream, AnalysisObjects& objects)
{
    try
    {
        // Declared inside the try block, so that an object still held here when a record throws is
        // destroyed by the unwinding.
        std::unique_ptr<AnaObject> object;
        // A true return with no object also ends the loop, so AddObject is not handed null.
        // release() passes the pointer on and leaves object empty for the next round.
        while (AnaObject::ReadObject(owner, stream, object) && object)
            objects.AddObject(object.release());
    }
    catch (CException* e)
    {
        // A malformed record ends the reading; what was read before it stays.
        e->Delete();
    }
}
} // namespace

// A 32 x 32 memory surface to draw on.
struct Surface
{
    CDC dc;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Surface()
    {
        // Zeroing the structure also sets the compression field to BI_RGB, plain uncompressed
        // pixels.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 32;
        // A negative height makes the bitmap top-down, with row 0 at the top.
        info.bmiHeader.biHeight = -32;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc.Attach(CreateCompatibleDC(nullptr));
        // A new memory DC holds a 1 x 1 monochrome bitmap, so drawing has the 32 x 32 colour
        // surface only after this selection.
        old = dc.SelectObject(bitmap);
    }
};

// libFuzzer calls this many times in one process and lends data for the duration of the call. Both
// passes work on copies of the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The initialiser runs at the first input only, so the folder and the class registrations are
    // in place before anything is read. Later inputs share this owner.
    static test::PlainObjectOwner* owner = []
    {
        test::EnsureFuzzRuntimeFolder("objects-fuzz");
        // The tests' classes for the life of the process.
        static test::TestClasses* classes = new test::TestClasses();
        (void)classes;
        // The program's own line classes, in place of the tests' plain point lists.
        for (const AnaObjectClassInfo* info :
             {&AnaProfObj::GetLineClassInfo(), &AnaProfObj::GetPolylineClassInfo(),
              &AnaProfObj::GetHorizontalClassInfo(), &AnaProfObj::GetVerticalClassInfo(),
              &CProfCrossObj::GetClassInfoStatic()})
            RegisterAnaObjectClass(info);
        return new test::PlainObjectOwner();
    }();
    static Surface* surface = new Surface();
    unsigned sum = 0;
    {
        // Each pass has its own container in its own block, so objects from the text pass are gone
        // before the binary pass begins.
        AnalysisObjects objects;
        CIStreamText text;
        // The length is passed because the input has no terminating zero and may hold zero bytes
        // in the middle.
        text.OpenFromString(CString(reinterpret_cast<const char*>(data), static_cast<int>(size)), "fuzz");
        ReadAll(owner, &text, objects);
        Exercise(owner, objects, &surface->dc, sum);
    }
    {
        AnalysisObjects objects;
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
        // With a failed allocation or an empty input there is nothing to lock or copy.
        if (memory && size)
        {
            std::memcpy(GlobalLock(memory), data, size);
            GlobalUnlock(memory);
        }
        CStreamMemory binary(memory, TRUE);
        ReadAll(owner, &binary, objects);
        Exercise(owner, objects, &surface->dc, sum);
    }
    // The result is 0 whatever sum holds, as libFuzzer expects, while sum still counts as used.
    return static_cast<int>(sum & 0);
}
