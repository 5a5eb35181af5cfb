#pragma once
// Off-screen device contexts over a rectangle of a target context. Drawing uses the target's
// logical coordinates unchanged; Release copies the buffer into the rectangle of the target.

#include "gdi/DC.h"
#include "win/Geometry.h"

#include <cstdint>

namespace quarnet
{

class CMemDC : public CDC
{
public:
    CMemDC() = default;
    // rect in the target's logical units.
    CMemDC(CDC* target, const RECT& rect) { Init(target, rect); }
    // Copies to the target when still holding a buffer.
    ~CMemDC() override;

    // Makes the buffer (a bitmap compatible with the target) with the target's mapping, so the
    // same logical coordinates draw at the same place. FALSE for an empty rectangle or a target
    // without a device context; the object then draws nowhere.
    BOOL Init(CDC* target, const RECT& rect);
    // Copies the buffer into the target and frees it.
    void Release();
    // Frees the buffer without copying it.
    void Discard();

    bool IsValid() const { return m_hDC != nullptr; }
    const CRect& GetRect() const { return m_rect; }
    // The rectangle in the target's device pixels (the buffer's size).
    const CRect& GetDeviceRect() const { return m_deviceRect; }
    CDC* GetTargetDC() const { return m_pDC; }
    HBITMAP GetBitmap() const { return m_bitmap; }

protected:
    // The buffer bitmap; CMemDC2 makes a 32-bit DIB section instead.
    virtual HBITMAP MakeBitmap(int width, int height);

    CDC* m_pDC = nullptr;
    CRect m_rect;
    CRect m_deviceRect;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
};

// A double buffer whose pixels are reachable: a top-down 32-bit DIB section (0x00RRGGBB per
// pixel) that starts with the target's current pixels in the rectangle, when it has any.
class CMemDC2 : public CMemDC
{
public:
    CMemDC2(CDC* target, const RECT& rect);
    ~CMemDC2() override;

    uint32_t* GetBits() const { return m_bits; }
    int GetWidth() const { return m_deviceRect.Width(); }
    int GetHeight() const { return m_deviceRect.Height(); }

protected:
    HBITMAP MakeBitmap(int width, int height) override;

private:
    uint32_t* m_bits = nullptr;
};

} // namespace quarnet
