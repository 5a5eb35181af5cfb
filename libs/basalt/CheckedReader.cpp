/*
 * Fills a buffer from a file in chunks of at most 1 GiB, so a size_t count larger than a UINT
 * still works.
 */
#include "basalt/CheckedReader.h"

#include <algorithm>

namespace quarnet
{

void ReadExactly(CFile& file, void* buffer, size_t n)
{
    auto* out = static_cast<uint8_t*>(buffer);
    while (n > 0)
    {
        const UINT chunk = static_cast<UINT>(std::min<size_t>(n, 1u << 30));
        const UINT got = file.Read(out, chunk);
        if (got != chunk)
            AfxThrowArchiveException(CArchiveException::badIndex, file.GetFilePath());
        out += got;
        n -= got;
    }
}

} // namespace quarnet
