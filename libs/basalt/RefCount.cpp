#include "basalt/RefCount.h"

namespace quarnet
{
// One copy of the counting code for the whole system.
template class IRefCounterT<CRefCountMultiThreadModel>;
} // namespace quarnet
