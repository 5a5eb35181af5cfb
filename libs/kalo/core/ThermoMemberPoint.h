#pragma once
// A restore-point entry for one member of a thermogram of type T (the intensity offset, say),
// named by its member pointer so that it holds no address of a particular thermogram.

#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoRestorePoint.h"

#include <memory>

namespace quarnet
{
template <class T> class ThermoMemberPoint : public ThermoMemberPointBase
{
public:
    using Member = T CThermo::*;

    explicit ThermoMemberPoint(Member member) : m_member(member) {}
    // Holding the member's current value in the thermogram.
    ThermoMemberPoint(Member member, const CThermo& thermo) : m_value(thermo.*member), m_member(member) {}

    void Capture(const CThermo& thermo) override { m_value = thermo.*m_member; }
    void Restore(CThermo& thermo) const override { thermo.*m_member = m_value; }
    std::unique_ptr<ThermoMemberPointBase> Clone() const override
    {
        auto copy = std::make_unique<ThermoMemberPoint>(m_member);
        copy->m_value = m_value;
        return copy;
    }
    T GetValue() const { return m_value; }

private:
    T m_value{};
    Member m_member;
};
} // namespace quarnet
