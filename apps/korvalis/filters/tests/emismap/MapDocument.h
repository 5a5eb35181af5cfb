#pragma once
// A document of radiometric frames for the map operations: each frame shows one object at a known
// temperature before a background, every pixel with an emissivity of its own.

#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/filters/tests/emismap/RadiometricType.h"

#include <functional>
#include <gtest/gtest.h>

namespace quarnet::test
{
// Emissivity and background (Kelvin) of pixel (x, y).
using PixelLaw = std::function<void(int x, int y, double& emissivity, double& background)>;

class RadiometricFrame : public testing::TestImage
{
public:
    RadiometricFrame(const CString& name, int width, int height, double objectKelvin, PixelLaw law)
        : TestImage(name), m_width(width), m_height(height), m_object(objectKelvin), m_law(std::move(law))
    {
    }
    int LoadThermo(CThermo* thermo, unsigned flags) override
    {
        if (!TestImage::LoadThermo(thermo, flags))
            return 0;
        thermo->m_typeId = kRadiometricTypeId;
        thermo->m_width = m_width;
        thermo->m_height = m_height;
        thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient;
        thermo->m_valueFlags |= CThermo::vfTemperatureMetric | valueFlags;
        thermo->m_emissivity = 0.9;
        thermo->m_ambient = KelvinToCurrentUnit(290);
        if (!thermo->AllocRawData())
            return 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
            {
                double e = 1, background = 290;
                m_law(x, y, e, background);
                const double raw = RadiometricType::RawOf(m_object, e, background);
                thermo->m_raw[y * thermo->RawDataWidth() + x] = static_cast<WORD>(std::lround(std::clamp(raw, 0.0, 65535.0)));
            }
        return 1;
    }
    CSize GetSize() override { return CSize(m_width, m_height); }
    uint32_t valueFlags = 0;

private:
    int m_width, m_height;
    double m_object;
    PixelLaw m_law;
};

class MapDocument : public ThermoDoc
{
public:
    // Frames in order; the first is shown.
    explicit MapDocument(const std::vector<CRefcountPtr<CPreloadImage>>& frames)
    {
        for (const auto& frame : frames)
            EXPECT_TRUE(GetImageSequence()->AppendFrame(frame, 1));
        EXPECT_EQ(1, SelectFrame(0));
    }
    void UpdateViews(int) override {}
};
} // namespace quarnet::test
