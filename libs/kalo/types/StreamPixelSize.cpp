#include "kalo/types/StreamPixelSize.h"

#include "kalo/core/KaloAllocator.h"
#include "kalo/core/Thermo.h"

namespace quarnet
{
void FreeLoadedPixels(CThermo* thermo)
{
    if (IKaloAllocator* allocator = thermo->m_allocator)
    {
        allocator->Free(thermo->m_raw);
        allocator->Free(thermo->m_signal);
    }
    thermo->m_raw = nullptr;
    thermo->m_signal = nullptr;
    thermo->ResetHistograms();
}

StreamPixelSize::StreamPixelSize(CThermo* thermo) : m_thermo(thermo)
{
    FreeLoadedPixels(m_thermo);
}

StreamPixelSize::~StreamPixelSize()
{
    Fits();
}

void StreamPixelSize::Read()
{
    m_read = true;
    m_rawWidth = m_thermo->RawDataWidth();
    m_width = m_thermo->m_width;
    m_height = m_thermo->m_height;
}

bool StreamPixelSize::Fits()
{
    // The very size, not only one of as many words: a width of 6 over pixels read as 5 (rows
    // padded to 6) would show the padding as a column of the image.
    const bool sameSize = m_read && m_thermo->m_width == m_width && m_thermo->m_height == m_height;
    const bool rawFits = !m_thermo->m_raw || (sameSize && m_thermo->RawDataWidth() == m_rawWidth);
    const bool signalFits = !m_thermo->m_signal || sameSize;
    if (rawFits && signalFits)
        return true;
    FreeLoadedPixels(m_thermo);
    return false;
}

} // namespace quarnet
