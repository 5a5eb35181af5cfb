// Feeds arbitrary bytes to the DIAS reader as an image pair: the first four bytes (little-endian)
// give the length of the header text that follows; the rest is the image file. The calibration
// folder of the work folder holds one calibration for a few devices. The pair is recognised,
// loaded and used as a program would, saved again, updated, and played as a sequence.
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/DiasCalibration.h"
#include "kalo/formats/avio_dias/KaloSqDIAS.h"
#include "kalo/formats/avio_dias/KaloTypeDIAS.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
const std::string& WorkDir()
{
    static const std::string dir = []
    {
        const std::string path = quarnet::fuzz::ProgramWorkDir("dias_fuzz");
        const std::string folder = path + "/Kali_Dat";
        std::filesystem::create_directories(folder);
        const char calibration[] = "[START]\r\nOffset=5\r\n[TKL]\r\n0=1000\r\n100=2000\r\n200=3000\r\n"
                                   "[GRENZEN]\r\nTEMPmin=0\r\nTEMPmax=200\r\nRADMin=1000\r\nRADMax=3000\r\n";
        for (const char* device : {"Y1", "X1", "MIDAS", "W1"})
            quarnet::fuzz::WriteInput(folder + "/" + device + ".tk1", reinterpret_cast<const uint8_t*>(calibration),
                                      sizeof calibration - 1);
        quarnet::SetDiasCalibrationFolder(folder.c_str());
        return path;
    }();
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    const std::string path = WorkDir() + "/input.ird";
    const std::string header = WorkDir() + "/input.hdr";
    const std::string copy = WorkDir() + "/saved.ird";
    size_t headerLength = 0;
    if (size >= 4)
        headerLength = std::min<size_t>(size - 4, data[0] | (data[1] << 8) | (data[2] << 16) | (size_t{data[3]} << 24));
    const size_t start = size >= 4 ? 4 : size;
    fuzz::WriteInput(header, data + start, headerLength);
    fuzz::WriteInput(path, data + start + headerLength, size - start - headerLength);

    CKaloType* type = CKalo::GetType(CKaloTypeDIAS::kId);
    if (type)
    {
        fuzz::Attempt(
            [&]
            {
                CFile file;
                if (file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
                    type->IsThermoPicture(file, 0);
            });
        auto thermo = CThermo::Create();
        if (type->Load(thermo, CString(path.c_str()), CKaloType::lfPixels))
        {
            fuzz::UseThermogram(thermo);
            type->Save(thermo, CString(copy.c_str()), nullptr);
            type->UpdateFileParameters(thermo, CString(path.c_str()));
        }
    }
    fuzz::Attempt(
        [&]
        {
            CRefcountPtr<CKaloSq> sequence = CKaloSqDIAS::factory().Create(path.c_str());
            const size_t count = sequence->GetFrameCount();
            for (size_t i = 0; i < count && i < 4; ++i)
            {
                auto thermo = CThermo::Create();
                fuzz::Attempt(
                    [&]
                    {
                        sequence->ReadFrame(i, thermo, CKaloType::lfPixels);
                        fuzz::UseThermogram(thermo);
                    });
            }
        });
    for (const std::string& f : {path, header, copy, WorkDir() + "/saved.hdr"})
        std::remove(f.c_str());
    return 0;
}
