#pragma once
// What a file carries beside its thermogram, read through an image type, so that tests can compare
// a source file with the file an image was saved to: the photo's pixels and the annotation texts.

#include "basalt/DIBWrapper.h"
#include "basalt/RefCount.h"
#include "kalo/types/KaloNotationsLoader.h"
#include "kalo/types/KaloType.h"
#include "win/Exception.h"
#include "win/File.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarnet::test
{

struct PhotoPixels
{
    int width = 0, height = 0;
    int bits = 0;
    std::vector<uint8_t> rows; // each row's pixels, padding left out

    bool operator==(const PhotoPixels&) const = default;
};

// The photo as the type serves it; empty when the file has none or it cannot be read.
inline PhotoPixels PhotoOf(CKaloType& type, const std::string& path)
{
    PhotoPixels out;
    std::unique_ptr<CDIBWrapper> photo;
    try
    {
        CFile file(path.c_str(), CFile::modeRead);
        if ((type.GetFileVisualCapabilities(file) & 1) == 0)
            return out;
        file.SeekToBegin();
        photo.reset(type.LoadVisualImage(file));
    }
    catch (CException* e)
    {
        e->Delete();
    }
    if (!photo)
        return out;
    out.width = photo->GetWidth();
    out.height = photo->GetHeight();
    out.bits = photo->GetBitCount();
    for (int y = 0; y < out.height; ++y)
    {
        const BYTE* row = photo->GetBits() + static_cast<size_t>(y) * photo->m_stride;
        out.rows.insert(out.rows.end(), row, row + static_cast<size_t>(out.width) * out.bits / 8);
    }
    return out;
}

// The annotations as (label, values joined by "|") texts; empty when the file has none.
inline std::vector<std::pair<std::string, std::string>> NotationsOf(CKaloType& type, const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> out;
    IKaloNotationsLoader* loader = nullptr;
    if (!type.LoadNotations(path.c_str(), &loader) || !loader)
        return out;
    CRefcountPtr<IKaloNotationsLoader> held = loader;
    loader->Release();
    CString label, value;
    int kind = 0;
    for (size_t i = 0; held->GetItem(i, &label, &kind); ++i)
    {
        std::string values;
        for (size_t j = 0; held->GetItemValue(i, j, &value, &kind); ++j)
            values += (j ? "|" : "") + std::string(value.GetString());
        out.emplace_back(label.GetString(), values);
    }
    return out;
}

} // namespace quarnet::test
