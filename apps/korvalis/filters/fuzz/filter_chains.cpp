// Feeds arbitrary bytes to the filter-chain reader, first as a text stream and then as a binary
// memory stream. Records name the chain they hold: "filters" the image's, "spot", "line" and
// "area" those of three objects. Whatever loads is applied as the program applies it (the image
// chain, then each object's chain after it, two frames so that memories are used), and every
// pixel's temperature is read back, so a filter that writes outside its arrays is caught.
#include "basalt/IStreamText.h"
#include "basalt/StreamMemory.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/filters/AnaFilterList.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace quarnet;

constexpr int kWidth = 24;
constexpr int kHeight = 16;

// An area over its rectangle (the area shapes are another component's).
class RectArea : public AnaObject
{
public:
    explicit RectArea(const CRect& rect) : AnaObject(nullptr, 0, e_HistRect, rect) {}
    void CopyPixels(double* target, const double* source, int targetRowLength, int sourceRowLength,
                    const CRect& clip) override
    {
        CRect r;
        r.IntersectRect(GetRect(), clip);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                target[y * targetRowLength + x] = source[y * sourceRowLength + x];
    }
};

struct Scene
{
    Scene() : spot(nullptr, 0, POINT{1, 14})
    {
        const POINT lineEnds[] = {{2, 3}, {20, 9}};
        line = std::make_unique<AnaBaseLineObj>(nullptr, e_ProfLine, 2, lineEnds);
        // Over the image's lower right corner.
        area = std::make_unique<RectArea>(CRect(15, 10, 30, 20));
    }
    AnaPointObj spot;
    std::unique_ptr<AnaBaseLineObj> line;
    std::unique_ptr<RectArea> area;
};

struct Chains
{
    AnaFilterList image;
    AnaFilterList spot{&image};
    AnaFilterList line{&image};
    AnaFilterList area{&image};
    AnaFilterList* ByName(const CString& name)
    {
        if (name == "filters")
            return &image;
        if (name == "spot")
            return &spot;
        if (name == "line")
            return &line;
        if (name == "area")
            return &area;
        return nullptr;
    }
};

void LoadAll(IIStream* stream, Chains& chains, const CThermo* thermo)
{
    try
    {
        CString name;
        while (stream->BeginRecordIn(name))
        {
            if (AnaFilterList* chain = chains.ByName(name))
                chain->Load(stream, thermo);
            else
                stream->SkipRecord();
        }
    }
    catch (CException* e)
    {
        // A malformed record ends the reading; the chains read before it stay.
        e->Delete();
    }
}

unsigned Run(Chains& chains, Scene& scene)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = kWidth;
    thermo->m_height = kHeight;
    std::vector<double> temps(kWidth * kHeight), final(kWidth * kHeight);
    thermo->m_temperatures = temps.data();
    thermo->m_imageFiltered = final.data();
    unsigned sum = 0;
    for (int frame = 0; frame < 2; ++frame)
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                temps[static_cast<size_t>(y * kWidth + x)] = 20.0 + ((x * 7 + y * 13 + frame * 5) % 17);
        final = temps;
        try
        {
            chains.image.ApplyToImage(*thermo, nullptr);
            chains.spot.ApplyToObject(scene.spot, &chains.image, *thermo, nullptr, true);
            chains.line.ApplyToObject(*scene.line, &chains.image, *thermo, nullptr, true);
            chains.area.ApplyToObject(*scene.area, &chains.image, *thermo, nullptr, true);
        }
        catch (CException* e)
        {
            e->Delete();
        }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                sum += thermo->GetPixelValueT_Work(x, y) > 0 ? 1u : 0u;
        for (double v : final)
            sum += v == v ? 1u : 0u;
        for (const AnaFilterList* chain : {&chains.image, &chains.spot, &chains.line, &chains.area})
            for (int i = 0; i < chain->GetCount(); ++i)
                sum += static_cast<unsigned>(chain->GetAt(i)->GetName().GetLength() + chain->GetAt(i)->GetMargin());
    }
    thermo->m_temperatures = nullptr;
    thermo->m_imageFiltered = nullptr;
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scene* scene = new Scene();
    unsigned sum = 0;
    {
        Chains chains;
        CIStreamText text;
        text.OpenFromString(CString(reinterpret_cast<const char*>(data), static_cast<int>(size)), "fuzz");
        LoadAll(&text, chains, nullptr);
        sum += Run(chains, *scene);
    }
    {
        Chains chains;
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
        if (memory && size)
        {
            std::memcpy(GlobalLock(memory), data, size);
            GlobalUnlock(memory);
        }
        CStreamMemory binary(memory, TRUE);
        LoadAll(&binary, chains, nullptr);
        sum += Run(chains, *scene);
    }
    return static_cast<int>(sum & 0);
}
