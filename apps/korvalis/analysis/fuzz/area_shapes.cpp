// Feeds arbitrary bytes to the two ways areas come from outside: as an area record (the shape that
// emissivity-map files carry) and as object records of the program's area classes, text and
// binary. Every area that is accepted goes on as the program would use it: calculated with its
// statistics and properties, drawn with its handles, hit-tested, its handles dragged, rotated or
// flipped, and written and read again.
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "korvalis/analysis/AnaHistObj.h"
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

// A 32 x 32 memory surface to draw on.
struct Surface
{
    CDC dc;
    HBITMAP bitmap = nullptr;
    Surface()
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 32;
        info.bmiHeader.biHeight = -32;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc.Attach(CreateCompatibleDC(nullptr));
        dc.SelectObject(bitmap);
    }
};

void Exercise(AnaObjectOwner* owner, AnaHistObj& area, CDC* dc, unsigned& sum)
{
    CThermo* thermo = owner->GetThermo();
    area.UpdateGeometry(CRect(0, 0, thermo->m_width, thermo->m_height));
    area.PrepareCalculation(thermo);
    area.Calculate(thermo);
    double lo = 0, hi = 0, avg = 0;
    area.GetMinMaxAvg(lo, hi, avg);
    sum += lo <= hi ? 1u : 0u;
    std::vector<CString> ids;
    area.GetPropertyIds(ids);
    for (const CString& id : ids)
    {
        AnaObjectPropertyInfo info;
        sum += area.GetPropertyInfo(id, info) ? 1u : 0u;
    }
    std::vector<double> copy(16 * 16, 0.0), source(16 * 16, 1.0);
    area.CopyPixels(copy.data(), source.data(), 16, 16, CRect(0, 0, 16, 16));

    // Drawn whatever its size: the drawing layer works out only the part over the surface.
    area.Draw(dc, true, false);
    area.Draw(dc, false, true);
    area.DrawHandles(dc, RGB(255, 0, 0));
    int distance = 0;
    sum += area.HitTest(CPoint(10, 10), distance) ? 1u : 0u;
    AnaObjectAnchor anchor;
    area.GetNearestPoint(CGeoPoint(40, -3), anchor);
    CRect label(0, 0, 20, 10);
    area.PlaceLabelRect(label);
    const int handles = area.GetHandleCount();
    for (int h = 1; h <= handles; ++h)
    {
        const CPoint p = area.GetHandlePoint(h);
        sum += area.IsHandleVisible(h) ? 1u : 0u;
        area.PrepareHandle(h);
        area.MoveHandle(h, p, p, CPoint(p.x - 7, p.y + 40));
    }
    area.ExecuteCommand(AnaHistObj::kCommandFlipHorizontal);
    area.Move(area.GetRect(), CPoint(0, 0), CPoint(-3, 5));
    std::vector<std::pair<POINT, POINT>> lines;
    area.GetScanLines(CRect(0, 0, 64, 64), lines);
    sum += static_cast<unsigned>(lines.size());
    area.Calculate(thermo);

    COStreamText text;
    area.WriteObject(&text);
    CIStreamText in;
    in.OpenFromString(text.GetString(), "again");
    std::unique_ptr<AnaObject> back;
    try
    {
        AnaObject::ReadObject(owner, &in, back);
    }
    catch (CException* e)
    {
        // A vertex dragged beyond the stored coordinate range reads back as the format error.
        e->Delete();
    }
    sum += back ? 1u : 0u;
}

void ReadAll(AnaObjectOwner* owner, IIStream* stream, CDC* dc, unsigned& sum)
{
    try
    {
        std::unique_ptr<AnaObject> object;
        while (AnaObject::ReadObject(owner, stream, object) && object)
            if (auto* area = dynamic_cast<AnaHistObj*>(object.get()))
                Exercise(owner, *area, dc, sum);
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
    static test::PlainObjectOwner* owner = []
    {
        // As the program runs: the user's locale, which Qt takes from the environment.
        std::setlocale(LC_ALL, "");
        test::EnsureFuzzRuntimeFolder("areas-fuzz");
        for (const AnaObjectClassInfo* info : {&AnaHistObj::GetRectClassInfo(), &AnaHistObj::GetEllipseClassInfo(),
                                               &AnaHistObj::GetCircleClassInfo(), &AnaHistObj::GetPolygonClassInfo()})
            RegisterAnaObjectClass(info);
        return new test::PlainObjectOwner();
    }();
    static Surface* surface = new Surface();
    unsigned sum = 0;
    if (std::unique_ptr<AnaHistObj> area = AnaHistObj::CreateFromShapeRecord(owner, data, size))
        Exercise(owner, *area, &surface->dc, sum);
    {
        CIStreamText text;
        text.OpenFromString(CString(reinterpret_cast<const char*>(data), static_cast<int>(size)), "fuzz");
        ReadAll(owner, &text, &surface->dc, sum);
    }
    {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
        if (memory && size)
        {
            std::memcpy(GlobalLock(memory), data, size);
            GlobalUnlock(memory);
        }
        CStreamMemory binary(memory, TRUE);
        ReadAll(owner, &binary, &surface->dc, sum);
    }
    return static_cast<int>(sum & 0);
}
