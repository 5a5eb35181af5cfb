/*
 * Smooths frames with a running mean over a ring of past frames. For each pixel m_sum holds the
 * total of the stored frames, so a new frame costs at most one subtraction and one addition per
 * pixel, whatever the size.
 */
#include "feedcore/ThermoImageAverager.h"

#include "kalo/core/Thermo.h"

namespace quarnet
{
void ThermoImageAverager::SetSize(int n)
{
    const int size = n < 1 ? 1 : n;
    if (size != m_size)
    {
        m_size = size;
        // Ring positions wrap at the number of slots, so another size needs new slots.
        m_slots.clear();
        Clear();
    }
}

void ThermoImageAverager::Clear()
{
    m_oldest = 0;
    m_count = 0;
    m_sum.clear();
    m_width = m_height = m_stride = 0;
}

void ThermoImageAverager::AverageImage(CThermo* frame)
{
    if (m_size <= 1 || !frame || !frame->m_raw || frame->m_width <= 0 || frame->m_height <= 0)
        return;
    const int stride = frame->RawDataWidth();
    if (frame->m_width != m_width || frame->m_height != m_height || stride != m_stride)
    {
        Clear();
        m_width = frame->m_width;
        m_height = frame->m_height;
        m_stride = stride;
        m_sum.assign(static_cast<size_t>(stride) * static_cast<size_t>(m_height), 0);
    }
    m_slots.resize(static_cast<size_t>(m_size));
    const size_t count = m_sum.size();
    size_t slot = 0;
    if (m_count >= m_size)
    {
        const std::vector<uint16_t>& oldest = m_slots[m_oldest];
        for (size_t i = 0; i < count; ++i)
            m_sum[i] -= oldest[i];
        slot = m_oldest;
        m_oldest = (m_oldest + 1) % m_slots.size();
    }
    else
        slot = (m_oldest + static_cast<size_t>(m_count++)) % m_slots.size();
    // Stored before the loop overwrites the pixels with means: what is subtracted later must equal
    // what was added.
    m_slots[slot].assign(frame->m_raw, frame->m_raw + count);
    const uint32_t n = static_cast<uint32_t>(m_count);
    WORD* raw = frame->m_raw;
    for (size_t i = 0; i < count; ++i)
    {
        m_sum[i] += raw[i];
        // With size 3, the values 10, 11, 13, 20 come out as 10, 11, 11, 15; the last is 34 - 10 +
        // 20 = 44, then (44 + 1) / 3.
        raw[i] = static_cast<WORD>((m_sum[i] + n / 2) / n);
    }
    frame->m_presence &= ~CThermo::pfRawMinMax;
    frame->ResetHistograms();
}
} // namespace quarnet
