/*
 * Finds and replaces the Testo data hung on a thermogram; the camera class reads its model text
 * from there and falls back to "Testo" when there is none.
 */
#include "kalo/formats/other/TestoUserData.h"

#include "basalt/WideText.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/KaloCameraOtherMakes.h"

namespace quarnet
{

const TestoUserData* GetTestoUserData(const CThermo* thermo)
{
    return thermo ? dynamic_cast<const TestoUserData*>(thermo->m_userData) : nullptr;
}

const Testo890UserData* GetTesto890UserData(const CThermo* thermo)
{
    return thermo ? dynamic_cast<const Testo890UserData*>(thermo->m_userData) : nullptr;
}

void AttachTestoUserData(CThermo* thermo, IUserData* data)
{
    // Attaching the object already held must not delete it, or the pointer stored next would
    // dangle.
    if (thermo->m_userData != data)
        delete thermo->m_userData;
    thermo->m_userData = data;
}

CString CKaloCameraTestoT880::GetModel(const CThermo* thermo) const
{
    const TestoUserData* data = GetTestoUserData(thermo);
    if (data && !data->m_model.empty())
        return CString(WideToUtf8String(data->m_model).c_str());
    return "Testo";
}

} // namespace quarnet
