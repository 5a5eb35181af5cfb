// Feeds arbitrary bytes to CDIB::Read; whatever it accepts must be addressable throughout and
// survive the block operations and writing.
#include "korvalis/shell/DIB.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.empty() ? nullptr : bytes.data(), static_cast<UINT>(bytes.size()));
    quarnet::CDIB dib;
    if (!dib.Read(&file))
        return 0;
    unsigned sum = 0;
    const BYTE* bits = dib.GetBits();
    for (size_t i = 0; i < static_cast<size_t>(dib.GetRowSize()) * static_cast<size_t>(dib.GetHeight()); ++i)
        sum += bits[i];
    for (int i = 0; i < dib.GetColorCount(); ++i)
        sum += dib.GetColorTable()[i].rgbRed;
    quarnet::CDIB target;
    dib.StretchBits(&target, -3, 2, 21, 11, 0, 0, dib.GetWidth(), dib.GetHeight(), static_cast<int>(sum & 0xFF));
    dib.CopyBits(&target, 5, -4, dib.GetWidth(), dib.GetHeight(), 1, 1);
    CMemFile out;
    dib.Write(&out);
    return 0;
}
