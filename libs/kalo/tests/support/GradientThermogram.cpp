/*
 * Saves a synthetic thermogram whose temperature rises from left to right, the same in every row,
 * and returns whether the save succeeded.
 */
#include "kalo/tests/support/GradientThermogram.h"

#include "kalo/core/Thermo.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"

#include <vector>

namespace quarnet::test
{
bool WriteGradientThermogram(const std::string& path, int width, int height)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = kTypeUniversal;
    t->m_cameraId = kCameraAny;
    t->m_width = width;
    t->m_height = height;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    t->m_emissivity = 0.95;
    std::vector<double> values(static_cast<size_t>(width) * height);
    // Column 0 holds 10 and the last stays below 40: width 4 gives 10, 17.5, 25 and 32.5.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values[static_cast<size_t>(y) * width + x] = 10.0 + 30.0 * x / width;
    return GetKaloTypeDrastic().Save(t, path.c_str(), values.data()) != FALSE;
}
} // namespace quarnet::test
