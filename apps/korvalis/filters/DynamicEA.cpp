#include "korvalis/filters/DynamicEA.h"

namespace quarnet
{
IDynamicEA* FindDynamicEA(const AnaFilterList*)
{
    return nullptr;
}
} // namespace quarnet
