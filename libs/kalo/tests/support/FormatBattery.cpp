/*
 * Runs format checks on a given CKaloType through files on disk: foreign and shortened files must
 * fail to load with an error text, and a saved thermogram must load back equal. The checks write
 * with WriteBytes or the type's own Save and read through LoadWith. Their CFile objects live in
 * inner scopes, so the file is closed before it is opened again.
 */
#include "kalo/tests/support/FormatBattery.h"

#include "kalo/core/Thermo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace quarnet::test
{

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

BOOL LoadWith(CKaloType& type, CThermo* thermo, const std::string& path, unsigned flags)
{
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
        return FALSE;
    return type.Load(thermo, file, flags);
}

void ExpectForeignFileRefused(CKaloType& type, const std::vector<uint8_t>& foreign, const std::string& path)
{
    WriteBytes(path, foreign);
    {
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
        EXPECT_EQ(type.IsThermoPicture(file, 0), kNoCamera) << type.GetName().GetString();
    }
    auto thermo = CThermo::Create();
    // Cleared first, so that a text found afterwards comes from this load. If the file cannot be
    // opened, LoadWith returns before using the type, the text stays empty and the check below
    // fails.
    type.SetLastError(CString());
    EXPECT_FALSE(LoadWith(type, thermo, path)) << type.GetName().GetString();
    EXPECT_FALSE(type.GetLastError().IsEmpty()) << type.GetName().GetString();
}

void ExpectTruncationsRefused(CKaloType& type, const std::vector<uint8_t>& bytes, const std::string& path,
                              std::vector<size_t> cuts)
{
    // Sixteen even cuts: 1600 bytes give 0, 100 and so on up to 1500, never the full length.
    if (cuts.empty())
        for (size_t i = 0; i < 16; ++i)
            cuts.push_back(bytes.size() * i / 16);
    for (size_t cut : cuts)
    {
        if (cut >= bytes.size())
            continue;
        WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        auto thermo = CThermo::Create();
        type.SetLastError(CString());
        EXPECT_FALSE(LoadWith(type, thermo, path)) << type.GetName().GetString() << " cut at " << cut;
        EXPECT_FALSE(type.GetLastError().IsEmpty()) << type.GetName().GetString() << " cut at " << cut;
    }
}

void ExpectSaveLoadSame(CKaloType& type, const CThermo& original, const std::string& path, double tolerance)
{
    {
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        ASSERT_TRUE(type.Save(&original, file, nullptr)) << type.GetLastError().GetString();
    }
    auto again = CThermo::Create();
    ASSERT_TRUE(LoadWith(type, again, path)) << type.GetLastError().GetString();
    // Sizes must match first, because the buffers and loops below use the original's size for
    // both.
    ASSERT_EQ(again->m_width, original.m_width);
    ASSERT_EQ(again->m_height, original.m_height);
    ASSERT_TRUE(again->m_raw && original.m_raw);
    const int w = original.m_width, h = original.m_height;
    std::vector<double> before(static_cast<size_t>(w) * h), after(before.size());
    const RECT all{0, 0, w, h};
    type.RawToTemperature(&original, before.data(), w, &all);
    type.RawToTemperature(again, after.data(), w, &all);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Each thermogram is indexed with its own RawDataWidth, so the two may lay out their
            // rows differently. Raw values must be identical; the tolerance is for temperatures
            // only.
            ASSERT_EQ(again->m_raw[static_cast<size_t>(y) * again->RawDataWidth() + x],
                      original.m_raw[static_cast<size_t>(y) * original.RawDataWidth() + x])
                << "at " << x << "," << y;
            const size_t i = static_cast<size_t>(y) * w + x;
            ASSERT_NEAR(after[i], before[i], tolerance) << "at " << x << "," << y;
        }
}

} // namespace quarnet::test
