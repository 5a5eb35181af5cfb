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
        Clear();
    }
}

void ThermoImageAverager::Clear()
{
    m_frames.clear();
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
    const size_t count = m_sum.size();
    if (static_cast<int>(m_frames.size()) >= m_size)
    {
        const std::vector<uint16_t>& oldest = m_frames.front();
        for (size_t i = 0; i < count; ++i)
            m_sum[i] -= oldest[i];
        m_frames.pop_front();
    }
    m_frames.emplace_back(frame->m_raw, frame->m_raw + count);
    const uint32_t n = static_cast<uint32_t>(m_frames.size());
    WORD* raw = frame->m_raw;
    for (size_t i = 0; i < count; ++i)
    {
        m_sum[i] += raw[i];
        raw[i] = static_cast<WORD>((m_sum[i] + n / 2) / n);
    }
    frame->m_presence &= ~CThermo::pfRawMinMax;
    frame->ResetHistograms();
}
} // namespace quarnet
