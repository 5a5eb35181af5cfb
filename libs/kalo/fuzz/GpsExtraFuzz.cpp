// Feeds arbitrary bytes as a binary record stream to the reader of GPS extra data: every
// "kalo_extra_data" record, at any depth, is loaded and handed to a thermogram, as the readers of
// document images do.
#include "basalt/GPSFrame.h"
#include "basalt/IStreamBinary.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/FormatExtraData.h"
#include "win/Exception.h"
#include "win/File.h"

#include <cstdint>
#include <vector>

namespace
{
void Walk(quarnet::IIStream& in, int depth)
{
    CString name;
    while (in.BeginRecordIn(name))
    {
        if (name == "kalo_extra_data")
        {
            quarnet::CFormatExtraData extra;
            extra.Load(&in);
            auto thermo = quarnet::CThermo::Create();
            extra.TakeGPSFrame(thermo);
            if (const quarnet::CGPSFrame* gps = thermo->m_gps)
            {
                volatile double sink = gps->m_latitude + gps->m_longitude + gps->m_bearing + gps->m_speed +
                                       gps->m_height + gps->m_satellites + gps->m_quality + gps->m_time.GetLength();
                (void)sink;
            }
            continue;
        }
        int kind = 0, length = 0;
        const void* value = nullptr;
        in.ReadValue(kind, value, length);
        if (kind == quarnet::IStream::e_Composite && depth < 16)
            Walk(in, depth + 1);
        else if (kind == quarnet::IStream::e_Composite)
            return;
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
        Walk(in, 0);
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return 0;
}
