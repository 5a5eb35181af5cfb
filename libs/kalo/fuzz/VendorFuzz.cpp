// Feeds arbitrary bytes as a file to one vendor reader (chosen by the target's name): its
// recogniser, its full load (then used as a program would) and, for FFF data, the photo and the
// picture-in-picture placement; the NEC targets also read the photo and voice blocks, and the
// svt/svx target opens the input as both sequence kinds and reads every frame; the line-scanner
// target also parses the scanner's metadata block.
#include "basalt/DIBWrapper.h"
#include "kalo/core/KaloSoundManager.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/KaloTypeLSF.h"
#include "kalo/formats/avio_dias/KaloTypeTVS100.h"
#include "kalo/formats/avio_dias/KaloTypeTVS2000.h"
#include "kalo/formats/avio_dias/KaloTypeTVS2000i.h"
#include "kalo/formats/flir_nec/KaloSqNEC.h"
#include "kalo/formats/flir_nec/KaloTypeFlirAFF.h"
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"
#include "kalo/formats/flir_nec/KaloTypeNEC.h"
#include "kalo/formats/flir_nec/NecReader.h"
#include "kalo/formats/other/KaloSqIRCamerasSBF.h"
#include "kalo/formats/other/KaloSqJenoptikIRB.h"
#include "kalo/formats/other/KaloSqOptris.h"
#include "kalo/formats/other/KaloTypeIRCamerasSBF.h"
#include "kalo/formats/other/KaloTypeIrisys.h"
#include "kalo/formats/other/KaloTypeJenoptikIRB.h"
#include "kalo/formats/other/KaloTypeOptris.h"
#include "kalo/formats/other/KaloTypeSAT.h"
#include "kalo/formats/other/KaloTypeTestoT880.h"
#include "kalo/formats/other/KaloTypeTestoT890.h"
#include "kalo/formats/other/KaloTypeZynus.h"
#include "kalo/formats/tcr/KaloTypeLumivar.h"
#include "kalo/formats/tcr/KaloTypeTCRDelcaro.h"
#include "kalo/formats/tcr/KaloTypeTCROstrane.h"
#include "kalo/formats/tcr/KaloTypeTCRVomtar.h"
#include "kalo/formats/tcr/TCRFamily.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/fuzz/UseThermogram.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloRegistry.h"
#include "win/Exception.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace
{
const std::string& WorkDir()
{
    return quarnet::fuzz::ProgramWorkDir("vendor_fuzz");
}

bool Is(const char* target)
{
    return quarnet::fuzz::TargetName() == target;
}

quarnet::CKaloType* MakeReader()
{
    using namespace quarnet;
    if (Is("lumivar_pgm"))
        return new CKaloTypeLumivar;
    if (Is("nec_sit") || Is("nec_jpeg") || Is("nec_svt"))
        return new CKaloTypeNEC(1);
    if (Is("flir_aff"))
        return new CKaloTypeFlirAFF;
    if (Is("optris") || Is("optris_ravi"))
        return new CKaloTypeOptris;
    if (Is("optris_tiff"))
        return new CKaloTypeOptrisTIFF;
    if (Is("irisys"))
        return new CKaloTypeIrisys;
    if (Is("testo_t880"))
        return new CKaloTypeTestoT880;
    if (Is("testo_t890"))
        return new CKaloTypeTestoT890;
    if (Is("tvs100"))
        return new CKaloTypeTVS100;
    if (Is("tvs2000"))
        return new CKaloTypeTVS2000;
    if (Is("tvs2000i"))
        return new CKaloTypeTVS2000i;
    if (Is("lsf"))
        return new CKaloTypeLSF;
    if (Is("irb"))
        return new CKaloTypeJenoptikIRB;
    if (Is("sat1"))
        return new CKaloTypeSAT_HY6800;
    if (Is("sat2"))
        return new CKaloTypeSAT_HY6900;
    if (Is("sat_jpeg"))
        return new CKaloTypeSAT_JPEG;
    if (Is("zynus"))
        return new CKaloTypeZynus;
    if (Is("sbf"))
        return new CKaloTypeIRCamerasSBF;
    if (Is("tcr_vomtar"))
        return new CKaloTypeTCRVomtar;
    if (Is("tcr_ostrane"))
        return new CKaloTypeTCROstrane;
    if (Is("tcr_delcaro"))
        return new CKaloTypeTCRDelcaro;
    return new CKaloTypeFlirFFF;
}

quarnet::CKaloType& Reader()
{
    // Lives as long as the process: the registry may hold it.
    static quarnet::CKaloType* const type = MakeReader();
    // The registered reader, so that a thermogram it loads finds its type as in the programs; a
    // reader the programs leave to their hosts is registered here.
    static quarnet::CKaloType& reader = []() -> quarnet::CKaloType&
    {
        quarnet::CKaloType* registered = quarnet::CKalo::GetType(type->GetId());
        if (registered && typeid(*registered) == typeid(*type))
            return *registered;
        if (!registered)
            quarnet::RegisterObject(type);
        return *type;
    }();
    return reader;
}

// The NEC reader chooses by extension.
const char* InputName()
{
    if (Is("nec_jpeg"))
        return "/input.jpg";
    if (Is("nec_svt"))
        return "/input.svt";
    if (Is("optris_ravi"))
        return "/input.ravi";
    return "/input";
}

template <class Factory> void ReadSequence(const std::string& path)
{
    using namespace quarnet;
    Factory factory;
    factory.IsSequenceFile(path.c_str());
    try
    {
        CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
        sequence->GetFrameInterval();
        const size_t count = sequence->GetFrameCount();
        for (size_t i = 0; i < count && i < 8; ++i)
        {
            auto thermo = CThermo::Create();
            try
            {
                sequence->ReadFrame(i, thermo, CKaloType::lfPixels);
                quarnet::fuzz::UseThermogram(thermo);
            }
            catch (CException* e)
            {
                e->Delete();
            }
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + InputName();
    quarnet::fuzz::WriteInput(path, data, size);
    if (Is("nec_svt"))
    {
        ReadSequence<quarnet::CKaloSqNEC::factory>(path);
        ReadSequence<quarnet::CKaloSqNEC_SVX::factory>(path);
        std::remove(path.c_str());
        return 0;
    }
    // The frames of a sequence, then the file as one image below.
    if (Is("sbf"))
        ReadSequence<quarnet::CKaloSqIRCamerasSBF::factory>(path);
    if (Is("optris_ravi"))
    {
        Reader(); // frames find their type
        ReadSequence<quarnet::CKaloSqOptris::factory>(path);
        std::remove(path.c_str());
        return 0;
    }
    CFile file;
    if (file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
    {
        quarnet::CKaloType& type = Reader();
        type.IsThermoPicture(file, 0);
        file.SeekToBegin();
        auto thermo = quarnet::CThermo::Create();
        if (type.Load(thermo, file, quarnet::CKaloType::lfPixels))
            quarnet::fuzz::UseThermogram(thermo);
        if (Is("tcr_vomtar") || Is("tcr_ostrane") || Is("tcr_delcaro"))
        {
            // A loaded TC2 picture saves, and the saved file reads back at the same size; the family
            // detection and the photo check read the same bytes.
            file.SeekToBegin();
            quarnet::tcr::DetectTcrFamily(file);
            file.SeekToBegin();
            auto loaded = quarnet::CThermo::Create();
            if (type.Load(loaded, file, quarnet::CKaloType::lfPixels))
            {
                const std::string again = WorkDir() + "/again.tc2";
                if (type.Save(loaded, CString(again.c_str()), nullptr))
                {
                    auto back = quarnet::CThermo::Create();
                    if (!type.Load(back, CString(again.c_str()), quarnet::CKaloType::lfPixels) ||
                        back->m_width != loaded->m_width || back->m_height != loaded->m_height)
                        std::abort();
                    quarnet::fuzz::UseThermogram(back);
                }
                std::remove(again.c_str());
            }
            try
            {
                file.SeekToBegin();
                type.GetFileVisualCapabilities(file);
            }
            catch (CException* e)
            {
                e->Delete();
            }
        }
        if (Is("lsf"))
        {
            // The scanner's metadata block, which the preload image asks for.
            file.SeekToBegin();
            type.CreateMetaData(file, 0);
        }
        if (Is("nec_sit") || Is("nec_jpeg"))
        {
            // The NEC photo and voice operations report damage by their archive exception.
            try
            {
                file.SeekToBegin();
                delete static_cast<quarnet::CKaloTypeNEC&>(type).LoadVoiceComment(file);
            }
            catch (CException* e)
            {
                e->Delete();
            }
        }
        {
            // The voice comment a file carries, as the sound manager asks for it.
            file.SeekToBegin();
            quarnet::KaloSound sound;
            CString reason;
            type.ReadVoiceComment(file, &sound, &reason);
        }
        try
        {
            file.SeekToBegin();
            std::unique_ptr<quarnet::CDIBWrapper> photo(type.LoadVisualImage(file));
            quarnet::fuzz::UseBitmap(photo.get());
        }
        catch (CException* e)
        {
            e->Delete();
        }
        file.SeekToBegin();
        quarnet::CKaloVisualLayerInfo info;
        type.GetVisualLayerInfo(file, &info);
        file.Close();
        if (Is("irb"))
        {
            // The same bytes as a sequence: every frame, damaged ones refused by their exception.
            try
            {
                quarnet::CKaloSqJenoptikIRB::factory factory;
                factory.IsSequenceFile(path.c_str());
                quarnet::CRefcountPtr<quarnet::CKaloSq> sequence = factory.Create(path.c_str());
                for (size_t i = 0; i < sequence->GetFrameCount() && i < 8; ++i)
                {
                    auto frame = quarnet::CThermo::Create();
                    try
                    {
                        sequence->ReadFrame(i, frame, quarnet::CKaloType::lfPixels);
                        quarnet::fuzz::UseThermogram(frame);
                    }
                    catch (CException* e)
                    {
                        e->Delete();
                    }
                }
            }
            catch (CException* e)
            {
                e->Delete();
            }
        }
    }
    std::remove(path.c_str());
    return 0;
}
