// The reader of binary trend files over arbitrary bytes.
#include "TrendReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return quarnet::FuzzTrendReader(data, size, quarnet::e_ThermoProbeTrendFileBinary);
}
