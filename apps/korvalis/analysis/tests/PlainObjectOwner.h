#pragma once
// The test owner over a thermogram (64 x 64 unless chosen) whose temperature at (x, y) is 100 y + x,
// with a view of a settable total size (the picture's at first) and the object corrections the
// objects ask for.

#include "afx/PaintDC.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/tests/TestObjectOwner.h"

#include <memory>
#include <vector>

namespace quarnet::test
{
class PlainObjectOwner : public TestObjectOwner
{
public:
    explicit PlainObjectOwner(int width = 64, int height = 64) : totalSize(width, height)
    {
        picture = CThermo::Create();
        picture->m_width = width;
        picture->m_height = height;
        temperatures.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                temperatures[static_cast<size_t>(y) * width + x] = 100.0 * y + x;
        picture->m_temperatures = temperatures.data();
        thermo = picture;
    }
    ~PlainObjectOwner() { picture->m_temperatures = nullptr; }

    // A DC that measures text (the screen's).
    CDC* MeasuringDC()
    {
        if (!m_dc)
            m_dc = std::make_unique<CClientDC>(nullptr);
        return m_dc.get();
    }

    void SetObjectCorrection(AnaObject* object, const CCorrectParameterSet& set) override
    {
        corrected = object;
        correctedEmissivity = -1;
        for (int i = 0; i < set.GetParameterCount(); ++i)
            if (auto* e = dynamic_cast<const CCorrectEmissivity*>(set.GetParameter(i)))
                correctedEmissivity = e->GetDouble();
    }
    CSize GetTotalSize() override { return totalSize; }

    CRefcountPtr<CThermo> picture;
    std::vector<double> temperatures;
    CSize totalSize;
    AnaObject* corrected = nullptr;
    double correctedEmissivity = 0;

private:
    std::unique_ptr<CClientDC> m_dc;
};
} // namespace quarnet::test
