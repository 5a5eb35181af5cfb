#pragma once
// Stand-ins the filter tests share: a thermogram over the test's own temperature arrays, an area
// that covers its rectangle, a line through its vertices, a parallelism limit for one scope and a
// counter of change notifications; a chain's record as text and back.

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/filters/AnaFilter.h"
#include "korvalis/filters/AnaFilterList.h"
#include "win/Parallel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quarnet::test
{
// A thermogram whose temperature and final arrays are the test's own.
struct OwnedImage
{
    OwnedImage(int w, int h, double fill = 20.0) : width(w), height(h)
    {
        thermo = CThermo::Create();
        thermo->m_width = w;
        thermo->m_height = h;
        temps.assign(static_cast<size_t>(w * h), fill);
        final.assign(temps.size(), fill);
        thermo->m_temperatures = temps.data();
        thermo->m_imageFiltered = final.data();
    }
    ~OwnedImage()
    {
        thermo->m_temperatures = nullptr;
        thermo->m_imageFiltered = nullptr;
    }
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    double& At(int x, int y) { return temps[static_cast<size_t>(y * width + x)]; }
    double FinalAt(int x, int y) const { return final[static_cast<size_t>(y * width + x)]; }
    void Fill(const std::function<double(int, int)>& f)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                At(x, y) = f(x, y);
        final = temps;
    }
    int width, height;
    CRefcountPtr<CThermo> thermo;
    std::vector<double> temps, final;
};

// An area that covers its whole rectangle.
class TestArea : public AnaObject
{
public:
    explicit TestArea(const CRect& rect) : AnaObject(nullptr, 0, 8, rect) {}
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

// A line through its vertices (the pixel list is the walk between them).
class TestLine : public AnaBaseLineObj
{
public:
    explicit TestLine(std::vector<POINT> points)
        : AnaBaseLineObj(nullptr, 3, static_cast<int>(points.size()), points.data())
    {
    }
};

// Limits the parallel-for facility to a number of threads while it lives.
struct ThreadScope
{
    explicit ThreadScope(int threads) { win::SetMaxParallelism(threads); }
    ~ThreadScope() { win::SetMaxParallelism(0); }
};

// Counts change notifications.
struct ChangeCounter : AnaFilterEventSink
{
    void OnFilterChanged(AnaFilter*) override { ++changes; }
    int changes = 0;
};

// The chain record of the chain, as text.
inline CString SaveText(const AnaFilterList& chain)
{
    COStreamText out;
    out.BeginRecordOut("filters");
    chain.Save(&out);
    return out.GetString();
}

// Loads a chain from a text record; the stream's error passes on.
inline void LoadText(AnaFilterList& chain, const CString& text)
{
    CIStreamText in;
    in.OpenFromString(text, "test");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    chain.Load(&in, nullptr);
}
} // namespace quarnet::test
