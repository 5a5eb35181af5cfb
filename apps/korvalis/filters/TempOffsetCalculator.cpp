#include "korvalis/filters/TempOffsetCalculator.h"

#include "korvalis/filters/AnaFilter.h"

namespace quarnet
{
TempOffsetCalculator* FindTempOffsetCalculator(const AnaFilter* filter)
{
    const auto* source = dynamic_cast<const TempOffsetCalculatorSource*>(filter);
    return source ? source->GetCalculator() : nullptr;
}

bool HasReferenceCalculator(const AnaFilter* filter)
{
    const TempOffsetCalculator* calculator = FindTempOffsetCalculator(filter);
    return calculator && calculator->IsReference();
}
} // namespace quarnet
