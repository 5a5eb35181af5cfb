// Feeds arbitrary bytes as a stored conversion table (a binary record file) to the table reader;
// every table that loads is then used as its owner would: conversions both ways across and beyond
// its points, its point list, and a save and reload.
#include "basalt/ConversionTable.h"
#include "basalt/IStreamBinary.h"
#include "basalt/StreamMemory.h"
#include "win/Exception.h"
#include "win/File.h"

#include <cstdint>
#include <vector>

namespace
{
void Use(quarnet::CConversionTable& table)
{
    double sum = 0;
    for (int map : {quarnet::CConversionTable::e_Forward, quarnet::CConversionTable::e_Reverse})
    {
        for (double v : {-1e300, -1000.0, -1.0, 0.0, 0.5, 1.0, 273.15, 1000.0, 65535.0, 1e300})
            sum += table.Convert(map, v);
        table.Begin(map);
        for (size_t i = 0; i < 100000 && !table.AtEnd(); ++i, table.Next())
        {
            double key = 0, value = 0;
            table.GetPoint(&key, &value);
            sum += table.Convert(map, key) + value;
        }
    }
    volatile double sink = sum;
    (void)sink;
    quarnet::CStreamMemory stream;
    stream.BeginRecordOut("table");
    table.Save(&stream);
    stream.SeekBegin();
    CString name;
    if (stream.BeginRecordIn(name))
    {
        quarnet::CConversionTable again;
        again.Load(&stream);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.empty() ? nullptr : bytes.data(), static_cast<UINT>(bytes.size()));
    try
    {
        quarnet::CIStreamBinary in(&file);
        CString name;
        for (int i = 0; i < 16 && in.BeginRecordIn(name); ++i)
        {
            try
            {
                quarnet::CConversionTable table;
                table.Load(&in);
                Use(table);
            }
            catch (CException* e)
            {
                e->Delete();
                break;
            }
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 0;
}
