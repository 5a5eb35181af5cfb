#pragma once
// Feeds arbitrary bytes to the reader of one trend-file layout: it reads them or refuses them with
// an exception of the framework, and what it reads has whole records with valid times.
#include "feedcore/ThermoProbeTrendFile.h"
#include "win/Exception.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace quarnet
{
inline int FuzzTrendReader(const uint8_t* data, size_t size, e_ThermoProbeTrendFileFormat format)
{
    try
    {
        auto reader = ThermoProbeTrendFileReader::FromBytes(data, size, format);
        const ThermoProbeTrendDataBuffer& records = reader->GetRecords();
        for (size_t r = 0; r < records.RecordCount(); ++r)
            if (!std::isfinite(records.GetTime(r)))
                std::abort();
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 0;
}
} // namespace quarnet
