// Feeds arbitrary bytes to the FLIR annotation readers: as a file to the notation loader (records,
// text annotations and the Exif position) with every item and value read back, and as text to the
// annotation parser.
#include "kalo/formats/flir_nec/FlirData.h"
#include "kalo/formats/flir_nec/KaloTypeFlirFFF.h"
#include "kalo/fuzz/FuzzInput.h"
#include "kalo/types/KaloNotationsLoader.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
const std::string& WorkDir()
{
    return quarnet::fuzz::ProgramWorkDir("flir_notations_fuzz");
}

void Touch(const CString& text)
{
    unsigned sum = 0;
    for (int i = 0; i < text.GetLength(); ++i)
        sum += static_cast<unsigned char>(text[i]);
    volatile unsigned sink = sum;
    (void)sink;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WorkDir() + "/notes.jpg";
    quarnet::fuzz::WriteInput(path, data, size);
    static quarnet::CKaloTypeFlirFFF type;
    quarnet::IKaloNotationsLoader* loader = nullptr;
    if (type.LoadNotations(CString(path.c_str()), &loader) && loader)
    {
        loader->IsEmpty();
        for (size_t i = 0; i < 4096; ++i)
        {
            CString name;
            int kind = 0;
            if (!loader->GetItem(i, &name, &kind))
                break;
            Touch(name);
            for (size_t v = 0; v < 4; ++v)
            {
                CString value;
                if (loader->GetItemValue(i, v, &value, &kind))
                    Touch(value);
            }
        }
        Touch(loader->GetSource());
        loader->Release();
    }
    std::remove(path.c_str());

    quarnet::CFlirData text(nullptr);
    text.ParseTextAnnotations(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& [name, value] : text.m_annotations)
    {
        Touch(CString(name.c_str()));
        Touch(CString(value.c_str()));
    }
    return 0;
}
