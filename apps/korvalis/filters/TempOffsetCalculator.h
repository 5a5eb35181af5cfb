#pragma once
// How a temperature-offset filter finds its offset for a run: a calculator made from the filter's
// script. A reference calculator takes the offset from a measurement and its reference value (an
// object chain that holds one cannot take the image chain's values as they are). The base answers
// as a calculator that uses no measurement; the script calculators derive from it.

#include "basalt/RefCount.h"

namespace quarnet
{
class AnaFilter;
class CThermo;
class FilterOutsideAccess;
struct ThermoProbeMeasurementId;

class TempOffsetCalculator : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    ~TempOffsetCalculator() override = default;
    // The measurement the calculator reads; false when it reads none.
    virtual bool GetMeasurementId(ThermoProbeMeasurementId& /*id*/) const { return false; }
    // The temperature offset of one run.
    virtual double ComputeOffset(FilterOutsideAccess& /*access*/, CThermo* /*thermo*/) { return 0.0; }
    // Whether the offset comes from a reference measurement.
    virtual bool IsReference() const { return false; }
    // The measured value of the reference measurement and its reference value; false when there
    // is none.
    virtual bool GetReferencePair(FilterOutsideAccess& /*access*/, double& /*measured*/, double& /*reference*/)
    {
        return false;
    }
};

// What the temperature-offset filters offer: the calculator of their current script, or null.
class TempOffsetCalculatorSource
{
public:
    virtual ~TempOffsetCalculatorSource() = default;
    virtual TempOffsetCalculator* GetCalculator() const = 0;
};

// The calculator of a filter that has one, else null (also for null).
TempOffsetCalculator* FindTempOffsetCalculator(const AnaFilter* filter);
// Whether the filter's calculator is a reference calculator.
bool HasReferenceCalculator(const AnaFilter* filter);
} // namespace quarnet
