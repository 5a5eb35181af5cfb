#pragma once
// Averages live frames: each frame's raw pixels become the mean of it and the frames given before
// it, over at most n frames. A frame of another size starts the average afresh.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnet
{
class CThermo;

class ThermoImageAverager
{
public:
    // n below 1 counts as 1; 1 leaves frames unchanged.
    void SetSize(int n);
    int GetSize() const { return m_size; }
    void Clear();
    // Replaces the frame's raw pixels by the rounded mean; a frame without pixels is left alone.
    void AverageImage(CThermo* frame);

private:
    int m_size = 1;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    // The pixels of the frames in the average: m_count of the n slots, the oldest at m_oldest. A
    // slot's memory takes the next frame, so averaging asks for none once the slots are filled.
    std::vector<std::vector<uint16_t>> m_slots;
    size_t m_oldest = 0;
    int m_count = 0;
    std::vector<uint32_t> m_sum;
};
} // namespace quarnet
