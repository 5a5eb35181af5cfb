#pragma once
// Names the shared conversion-table cache for headers that only hold references to it.

namespace quarnet
{
struct ConversionKey;
template <class Key, class Table = double> class CConversionTableCacheT;
using CConversionTableCache = CConversionTableCacheT<ConversionKey>;
} // namespace quarnet
