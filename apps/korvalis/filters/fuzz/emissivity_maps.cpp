// Feeds arbitrary bytes to both emissivity-map readers as a map file for a 4 x 3 image of the
// radiometric test type. Whatever reads is used as the program uses it: each pixel's temperature
// is converted again under its emissivity and background from the map, so values a reader claims
// but never filled are caught.
#include "korvalis/filters/EmisMap.h"
#include "korvalis/filters/tests/emismap/RadiometricType.h"

#include "kalo/core/Thermo.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace quarnet;

constexpr int kWidth = 4;
constexpr int kHeight = 3;

std::string TempFile()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/emismap-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return std::string();
    close(fd);
    return pattern;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        RegisterObject(&test::RadiometricType::Instance());
        return true;
    }();
    (void)registered;

    const std::string path = TempFile();
    if (path.empty())
        return 0;
    if (std::FILE* f = std::fopen(path.c_str(), "wb"))
    {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::vector<double> raw;
    for (int i = 0; i < kWidth * kHeight; ++i)
        raw.push_back(test::RadiometricType::RawOf(300 + 5 * i, 0.8, 290));
    CRefcountPtr<CThermo> thermo = test::RadiometricThermo(kWidth, kHeight, raw, 0.9, KelvinToCurrentUnit(290));
    // Every other input is read for an image whose emissivity may exceed 1.
    if (size % 2)
        thermo->m_valueFlags |= CThermo::vfEmissivityAbove1;

    EmisMap map(nullptr, thermo);
    EmisMapValues values;
    if (map.ReadFile(CString(path.c_str()), values) || map.ReadFileV1(CString(path.c_str()), values))
    {
        if (values.count < 0 || values.count > kWidth * kHeight ||
            (!values.emissivity.empty() && values.emissivity.size() != static_cast<size_t>(values.count)) ||
            (!values.background.empty() && values.background.size() != static_cast<size_t>(values.count)))
            std::abort();
        volatile double sum = 0;
        const double emissivity = thermo->m_emissivity, ambient = thermo->m_ambient;
        for (int n = 0; n < values.count; ++n)
        {
            if (!values.emissivity.empty())
                thermo->m_emissivity = values.emissivity[static_cast<size_t>(n)];
            if (!values.background.empty())
                thermo->m_ambient = values.background[static_cast<size_t>(n)];
            sum = sum + thermo->I2T(thermo->m_raw[n]);
        }
        thermo->m_emissivity = emissivity;
        thermo->m_ambient = ambient;
    }
    std::remove(path.c_str());
    return 0;
}
