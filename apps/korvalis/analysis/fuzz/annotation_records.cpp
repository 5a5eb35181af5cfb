// Feeds arbitrary bytes to the object reader for annotation records (rulers, measures, drawings,
// labels and the spots they label): the first byte chooses a text ('t') or a binary stream. Every
// object read goes into a container and on as the program uses it after loading a document: its
// measure recomputed in a calibrated coordinate system, its bounding rectangle, its drawing into a
// memory DC over a small DIB (with and without highlight, fast, and its handles), its names and
// caption boxes, its hit test, the label links of the container, and its record written again.
#include "basalt/CoordinateSystem.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/StreamMemory.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "korvalis/analysis/AnaRulerObj.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/DrawArrowObj.h"
#include "korvalis/analysis/DrawBoxObj.h"
#include "korvalis/analysis/MeasureObj.h"
#include "win/Exception.h"

#include "korvalis/analysis/tests/ContainerObjectOwner.h"
#include "testsupport/FuzzRuntimeFolder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace quarnet;

using Owner = test::ContainerObjectOwner;

// A 48 x 48 memory surface to draw on.
struct Surface
{
    CDC dc;
    HBITMAP bitmap = nullptr;
    Surface()
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 48;
        info.bmiHeader.biHeight = -48;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc.Attach(CreateCompatibleDC(nullptr));
        dc.SelectObject(bitmap);
    }
};

unsigned Exercise(Owner& owner, AnalysisObjects& objects, CDC* dc)
{
    unsigned sum = 0;
    for (AnaObject* object : objects.GetObjects())
    {
        if (auto* measure = dynamic_cast<CMeasureLineObj*>(object))
        {
            measure->UpdateLength(&owner.system);
            sum += std::isfinite(measure->GetValue()) ? 1u : 0u;
            if (auto* angle = dynamic_cast<CMeasureAngleObj*>(object))
            {
                sum += angle->GetAngle() <= 180 ? 1u : 0u;
                sum += static_cast<unsigned>(angle->GetArcRect().right);
            }
        }
        if (auto* ruler = dynamic_cast<AnaRulerObj*>(object))
        {
            const CGeoSegment segment = ruler->GetSegment();
            sum += segment.Length() > 0 ? 1u : 0u;
            sum += std::isfinite(ruler->GetLength()) ? 1u : 0u;
            sum += static_cast<unsigned>(AnaRulerObj::ComputeTicks(ruler->GetLength(), segment.Length()).size());
        }
        if (auto* arrow = dynamic_cast<DrawArrowObj*>(object))
            sum += static_cast<unsigned>(arrow->GetWidth() + arrow->GetArrowStyle());
        if (auto* box = dynamic_cast<DrawBoxObj*>(object))
        {
            float x = 0, y = 0, w = 0, h = 0;
            box->GetBoxGeometry(x, y, w, h);
            box->GetTextRect(x, y, w, h);
            sum += std::isfinite(w + h) ? 1u : 0u;
            sum += box->GetTextScale() > 0 ? 1u : 0u;
        }
        if (auto* label = dynamic_cast<AnaLabelObj*>(object))
        {
            // The label's layout: its properties' texts, its box and its arrow.
            label->Refresh();
            sum += static_cast<unsigned>(label->GetBoxRect(dc).right);
            const auto arrow = label->GetArrow(dc);
            sum += static_cast<unsigned>(arrow.first.x) + static_cast<unsigned>(arrow.second.y);
            sum += label->GetLabeledObject() ? 1u : 0u;
            sum += static_cast<unsigned>(label->GetScalePercent());
        }
        CRect bounds;
        object->GetBoundingRect(bounds, dc);
        sum += static_cast<unsigned>(bounds.right) + static_cast<unsigned>(object->GetBoundingRect().bottom);
        object->Draw(dc, false, false);
        object->Draw(dc, true, false);
        object->Draw(dc, false, true);
        object->DrawHandles(dc, RGB(255, 0, 0));
        sum += static_cast<unsigned>(object->GetName(true).GetLength() + object->GetName(false).GetLength());
        sum += static_cast<unsigned>(object->GetCaptionBox(dc).left) + static_cast<unsigned>(object->GetCaptionRect(dc).top);
        int distance = 0;
        sum += object->HitTest(CPoint(12, 12), distance) ? 1u : 0u;
        sum += object->TestState(AnaObject::e_StateDegenerate) ? 1u : 0u;
        sum += static_cast<unsigned>(object->GetCenter().x);
        sum += objects.FindLabel(object) ? 1u : 0u;
        sum += objects.GetLabeledObject(object) ? 1u : 0u;
    }
    sum += objects.HitTestObjects(CPoint(20, 20)) ? 1u : 0u;
    COStreamText again;
    for (AnaObject* object : objects.GetObjects())
        object->WriteObject(&again);
    sum += static_cast<unsigned>(again.GetString().GetLength());
    return sum;
}

void ReadAll(Owner& owner, IIStream* stream, AnalysisObjects& objects)
{
    try
    {
        std::unique_ptr<AnaObject> object;
        while (AnaObject::ReadObject(&owner, stream, object) && object)
            objects.AddObject(object.release());
    }
    catch (CException* e)
    {
        // A malformed record ends the reading; what was read before it stays.
        e->Delete();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Owner* owner = []
    {
        test::EnsureFuzzRuntimeFolder("annotations-fuzz");
        return new Owner();
    }();
    static Surface* surface = new Surface();
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    unsigned sum = 0;
    AnalysisObjects objects;
    owner->container = &objects;
    if (mode == 't')
    {
        CIStreamText text;
        text.OpenFromString(CString(reinterpret_cast<const char*>(data), static_cast<int>(size)), "fuzz");
        ReadAll(*owner, &text, objects);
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
        ReadAll(*owner, &binary, objects);
    }
    sum += Exercise(*owner, objects, &surface->dc);
    objects.Clear();
    owner->container = nullptr;
    return static_cast<int>(sum & 0);
}
