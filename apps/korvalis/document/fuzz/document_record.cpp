// Feeds arbitrary bytes to the thermogram document as an image stream handed over by a container;
// whatever it accepts must go on as the program would: the image on show read pixel by pixel as
// temperatures, its display range found and the record written again.
#include "afx/Archive.h"
#include "afx/ModalHook.h"
#include "basalt/OStreamBinary.h"
#include "basalt/Persistent.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"
#include "win/File.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace quarnet;

// A preview picture re-created from the record: it keeps whatever values the record gives it.
class FuzzPreviewPicture : public IPersistent
{
public:
    FuzzPreviewPicture() { Live().push_back(this); }
    ~FuzzPreviewPicture() override { std::erase(Live(), this); }
    static std::vector<FuzzPreviewPicture*>& Live()
    {
        static std::vector<FuzzPreviewPicture*> live;
        return live;
    }
    int IsComposite() const override { return 1; }
    void SaveImpl(IOStream*) const override {}
    int LoadImpl(IIStream* stream, const CString& name) override
    {
        if (name == "number")
            numbers.push_back(stream->ReadInt());
        else if (name == "caption")
            captions.push_back(stream->ReadStr());
        else
            return 0;
        return 1;
    }
    std::vector<int> numbers;
    std::vector<CString> captions;
};

struct Setup
{
    CPersistentFactoryT<FuzzPreviewPicture> previews{"preview_picture"};

    Setup()
    {
        RegisterBuiltinTypes();
        afx::SetModalHook(
            [](const afx::ModalRequest&, afx::ModalAnswer& answer)
            {
                answer.result = IDCANCEL;
                return true;
            });
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    const std::string base = std::filesystem::temp_directory_path().string() + "/record_" + std::to_string(::getpid());
    const std::string input = base + ".zvki";
    {
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ThermoDoc document;
    bool read = false;
    try
    {
        CFile file(input.c_str(), CFile::modeRead);
        CArchive archive(&file, CArchive::load);
        document.Serialize(archive);
        read = true;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    std::filesystem::remove(input);
    // Pictures of a refused record were taken back; those of an accepted one live on until here.
    if (!read && !FuzzPreviewPicture::Live().empty())
        __builtin_trap();
    while (!FuzzPreviewPicture::Live().empty())
        delete FuzzPreviewPicture::Live().back();
    if (!read)
        return 0;

    double sum = 0;
    if (const CThermo* thermo = document.GetThermo(); thermo && thermo->m_raw)
    {
        const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
        for (int y = 0; y < thermo->m_height; ++y)
            for (int x = 0; x < thermo->m_width; ++x)
                sum += thermo->I2T(thermo->m_raw[static_cast<size_t>(y) * stride + x]);
    }
    document.OnSaveDocument((base + "_out.zvki").c_str());
    std::filesystem::remove(base + "_out.zvki");
    return sum == 12345.678 ? 1 : 0;
}
