// Feeds arbitrary bytes as a thermogram document stream whose image is kept as the bytes of a
// camera file (with its GPS extra data), over every type the programs register; what loads is
// used as a program would.
#include "basalt/GPSFrame.h"
#include "kalo/core/StreamDocument.h"
#include "kalo/core/Thermo.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/types/Kalo.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
const std::string& WorkDir()
{
    return quarnet::fuzz::ProgramWorkDir("document_image_fuzz");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + "/document.zvk";
    quarnet::fuzz::WriteInput(path, data, size);
    const CString source(path.c_str());
    if (quarnet::IsStreamDocumentFile(source))
    {
        for (unsigned flags : {0u, unsigned(quarnet::CKalo::lfPixels)})
        {
            auto thermo = quarnet::CThermo::Create();
            CString error;
            if (!quarnet::LoadStreamDocument(source, thermo, flags, &error))
                continue;
            if (const quarnet::CGPSFrame* gps = thermo->m_gps)
            {
                volatile double sink = gps->m_latitude + gps->m_longitude + gps->IsValid() + gps->m_time.GetLength();
                (void)sink;
            }
            quarnet::fuzz::UseThermogram(thermo);
        }
    }
    std::remove(path.c_str());
    return 0;
}
