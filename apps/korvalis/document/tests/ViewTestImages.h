#pragma once
// Thermograms of any size for view and zoom tests: a diagonal gradient of the linear test type
// (Kelvin = raw / 10), from about 280 K at the top left to 340 K at the bottom right.

#include "kalo/tests/support/TestTypes.h"
#include "korvalis/document/tests/TestImages.h"

#include <algorithm>

namespace quarnet::testing
{
class GradientImage : public TestImage
{
public:
    GradientImage(int width, int height, ETPicFileType type = quarnet::test::kLinearTypeId)
        : TestImage("gradient.irsu"), m_width(width), m_height(height), m_type(type)
    {
        quarnet::test::RegisterTestTypes();
    }
    static CRefcountPtr<CPreloadImage> Make(int width, int height, ETPicFileType type = quarnet::test::kLinearTypeId)
    {
        return CRefcountPtr<CPreloadImage>(new GradientImage(width, height, type));
    }
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        thermo->m_typeId = m_type;
        thermo->m_width = m_width;
        thermo->m_height = m_height;
        if (!thermo->AllocRawData())
            return 0;
        const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
        const int span = std::max(m_width + m_height - 2, 1);
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                thermo->m_raw[static_cast<size_t>(y) * stride + x] = static_cast<WORD>(2800 + 600 * (x + y) / span);
        thermo->m_rawMin = 2800;
        thermo->m_rawMax = 3400;
        std::strncpy(thermo->m_fileTitle, "gradient.irsu", sizeof(thermo->m_fileTitle) - 1);
        return 1;
    }
    CSize GetSize() override { return CSize(m_width, m_height); }

private:
    int m_width;
    int m_height;
    ETPicFileType m_type;
};
} // namespace quarnet::testing
