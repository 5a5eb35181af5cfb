// Feeds arbitrary bytes to the reader of binary trend files: it reads them or refuses them with an
// exception of the framework, and what it reads has whole records with valid times.
#include "feedcore/ThermoProbeTrendFile.h"
#include "win/Exception.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    try
    {
        auto reader = ThermoProbeTrendFileReader::FromBytes(data, size, e_ThermoProbeTrendFileBinary);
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
