#pragma once
// A thermogram read or written with other parameters than its own (a recording's restore point, a
// super frame's environment) without a copy of its pixels: the holder takes the lender's header and
// reads the lender's raw and signal planes in place for as long as the loan lasts. The lender must
// outlive the loan, and nobody may change or free the planes meanwhile; at the end of the loan the
// holder lets go of them without freeing them.

#include "kalo/core/Thermo.h"

namespace quarnet
{
class ThermoPixelLoan
{
public:
    ThermoPixelLoan(CThermo& holder, const CThermo* lender) : m_holder(holder), m_lent(lender && lender != &holder)
    {
        if (!m_lent)
            return;
        holder.Assign(lender);
        holder.m_raw = lender->m_raw;
        holder.m_signal = lender->m_signal;
    }
    ~ThermoPixelLoan()
    {
        if (!m_lent)
            return;
        m_holder.m_raw = nullptr;
        m_holder.m_signal = nullptr;
    }
    ThermoPixelLoan(const ThermoPixelLoan&) = delete;
    ThermoPixelLoan& operator=(const ThermoPixelLoan&) = delete;

private:
    CThermo& m_holder;
    bool m_lent;
};
} // namespace quarnet
