#include "gdi/ScreenSurface.h"

#include <algorithm>
#include <mutex>

namespace quarnet::gdi
{
namespace
{
// Released pixel buffers of up to kPoolBytes in all, the newest last. Never destroyed: windows
// may still let go of their images while the program's statics are torn down.
constexpr size_t kPoolBytes = size_t(64) << 20;
struct Pool
{
    std::mutex lock;
    std::vector<std::vector<uint32_t>> buffers;
    size_t bytes = 0;
};
Pool& ThePool()
{
    static Pool* pool = new Pool;
    return *pool;
}

// A released buffer that holds count pixels without wasting more than half of it, or an empty one.
std::vector<uint32_t> TakePooled(size_t count)
{
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    for (size_t i = pool.buffers.size(); i-- > 0;)
    {
        const size_t capacity = pool.buffers[i].capacity();
        if (capacity >= count && capacity / 2 <= count)
        {
            std::vector<uint32_t> taken = std::move(pool.buffers[i]);
            pool.buffers.erase(pool.buffers.begin() + static_cast<std::ptrdiff_t>(i));
            pool.bytes -= capacity * sizeof(uint32_t);
            return taken;
        }
    }
    return {};
}

void GiveBack(std::vector<uint32_t>&& pixels)
{
    const size_t bytes = pixels.capacity() * sizeof(uint32_t);
    if (bytes < 4096 || bytes > kPoolBytes)
        return;
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    while (!pool.buffers.empty() && pool.bytes + bytes > kPoolBytes)
    {
        pool.bytes -= pool.buffers.front().capacity() * sizeof(uint32_t);
        pool.buffers.erase(pool.buffers.begin());
    }
    pool.bytes += bytes;
    pool.buffers.push_back(std::move(pixels));
}
} // namespace

ScreenSurface::~ScreenSurface()
{
    GiveBack(std::move(m_pixels));
}

bool ScreenSurface::Resize(int width, int height)
{
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
    {
        m_width = m_height = 0;
        m_pixels.clear();
        return false;
    }
    if (width == m_width && height == m_height)
        return true;
    m_width = width;
    m_height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (m_pixels.capacity() < count || m_pixels.capacity() / 2 > count)
    {
        std::vector<uint32_t> pooled = TakePooled(count);
        if (pooled.capacity() >= count)
        {
            GiveBack(std::move(m_pixels));
            m_pixels = std::move(pooled);
        }
    }
    m_pixels.assign(count, 0xFFFFFFFFu);
    return true;
}

HDC ScreenSurface::CreateDC(const RECT& part)
{
    const int left = std::max<int>(part.left, 0), top = std::max<int>(part.top, 0);
    const int right = std::min<int>(part.right, m_width), bottom = std::min<int>(part.bottom, m_height);
    if (right <= left || bottom <= top)
        return nullptr;
    // A view into the image: the part's rows keep the image's stride, so drawing at device (0, 0)
    // lands at the part's corner without touching the context's own mapping.
    PixelBuffer view;
    view.bits = reinterpret_cast<uint8_t*>(m_pixels.data() + static_cast<size_t>(top) * m_width + left);
    view.width = right - left;
    view.height = bottom - top;
    view.stride = Stride();
    view.bitCount = 32;
    // Drawing may start outside the part: GDI coordinates are clipped to the device bounds.
    return CreateBackendDC(CreatePixelBackend(view, 96, DT_RASDISPLAY));
}

const uint32_t* ScreenSurface::PresentBits()
{
    for (uint32_t& p : m_pixels)
        p |= 0xFF000000u;
    return m_pixels.data();
}

const uint32_t* ScreenSurface::PresentBits(const RECT& part)
{
    const int left = std::max<int>(part.left, 0), top = std::max<int>(part.top, 0);
    const int right = std::min<int>(part.right, m_width), bottom = std::min<int>(part.bottom, m_height);
    for (int y = top; y < bottom; ++y)
    {
        uint32_t* row = m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width);
        for (int x = left; x < right; ++x)
            row[x] |= 0xFF000000u;
    }
    return m_pixels.data();
}

} // namespace quarnet::gdi
