#pragma once
// What a Testo thermogram keeps of its file: the camera model text and, for T890 images, the
// calibration matrices the radiometry library recomputes temperatures from.

#include "basalt/RefCount.h"
#include "basalt/UserData.h"
#include "kalo/formats/other/TestoBlocks.h"

#include <string>

namespace quarnet
{

class CThermo;

class TestoUserData : public IUserData
{
public:
    explicit TestoUserData(const std::u16string& model) : m_model(model) {}
    IUserData* Clone() const override { return new TestoUserData(m_model); }

    std::u16string m_model;
};

class Testo890UserData : public TestoUserData
{
public:
    Testo890UserData(const std::u16string& model, CRefcountPtr<TestoAddonCVMat> coefficients,
                     CRefcountPtr<TestoAddonCVMat> sampling)
        : TestoUserData(model), m_coefficients(std::move(coefficients)), m_sampling(std::move(sampling))
    {
    }
    IUserData* Clone() const override { return new Testo890UserData(m_model, m_coefficients, m_sampling); }

    CRefcountPtr<TestoAddonCVMat> m_coefficients; // kind 43, may be null
    CRefcountPtr<TestoAddonCVMat> m_sampling;     // kind 44, may be null
};

// The thermogram's Testo user data, or null.
const TestoUserData* GetTestoUserData(const CThermo* thermo);
const Testo890UserData* GetTesto890UserData(const CThermo* thermo);
// Replaces the thermogram's user data.
void AttachTestoUserData(CThermo* thermo, IUserData* data);

} // namespace quarnet
