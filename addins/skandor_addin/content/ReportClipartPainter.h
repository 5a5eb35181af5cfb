#pragma once
// How a report clipart draws itself: its picture, the error picture when the picture could not be
// obtained, or the placeholder naming the kind of picture an empty clipart stands for. A painter
// lives for one drawing; the control makes the one its state calls for.

#include "basalt/RefCount.h"
#include "gdi/Gdi.h"
#include "win/String.h"

#include <memory>

namespace Gdiplus
{
class Bitmap;
class Graphics;
class Image;
} // namespace Gdiplus

namespace quarnet
{
class CReportClipartTraits;

// The bitmap resource of the chart icon that the error picture and the placeholder show.
constexpr UINT kClipartChartBitmapId = 127;

class CReportClipartPainter : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Draws the clipart into (0, 0, width, height) of the graphics.
    virtual void Paint(Gdiplus::Graphics& graphics, int width, int height) = 0;
    // The size to paint at when the target must be rasterised first.
    virtual SIZE GetDrawingSize(SIZE size) const { return size; }

    // Draws into the target at (0, 0, size). A plain metafile cannot keep what the graphics
    // draws: there the painting is rasterised at the drawing size and stretched into it.
    void Draw(HDC hdc, SIZE size);

protected:
    ~CReportClipartPainter() override = default;
};

// The clipart's picture, stretched to the whole size without smoothing. The image is borrowed:
// the control outlives the drawing.
class CPictureClipartPainter : public CReportClipartPainter
{
public:
    explicit CPictureClipartPainter(Gdiplus::Image* image) : m_image(image) {}
    void Paint(Gdiplus::Graphics& graphics, int width, int height) override;
    // Twice the size for a metafile picture, which would lose its detail at the target's.
    SIZE GetDrawingSize(SIZE size) const override;

private:
    Gdiplus::Image* m_image;
};

// What the error picture and the placeholder share: the chart icon and the shaded background.
class CIconClipartPainter : public CReportClipartPainter
{
public:
    CIconClipartPainter();
    ~CIconClipartPainter() override;

protected:
    // The background shaded from white in the middle to the colour (0xAARRGGBB) at the edges.
    static void FillBackground(Gdiplus::Graphics& graphics, int width, int height, DWORD surround);
    // The icon at (10, 10); its size (0 x 0 when it could not be loaded).
    SIZE DrawIcon(Gdiplus::Graphics& graphics);
    SIZE IconSize() const;

private:
    std::unique_ptr<Gdiplus::Bitmap> m_icon;
};

// "The source infrared image is deleted, moved or currently inaccessible." on light red.
class CErrorClipartPainter : public CIconClipartPainter
{
public:
    CErrorClipartPainter(const CString& title, const CString& message) : m_title(title), m_message(message) {}
    void Paint(Gdiplus::Graphics& graphics, int width, int height) override;

    struct Layout
    {
        float titleX, titleY, titleWidth, titleHeight;
        float messageX, messageY, messageWidth, messageHeight; // all 0: the message is not shown
    };
    // Where the title and the message go in a picture of the size, beside an icon of the size.
    static Layout GetLayout(int width, int height, SIZE icon);

private:
    CString m_title;
    CString m_message;
};

// The placeholder: the kind's caption with the options that change the picture, and the number
// of the image it stands for, in the kind's colours.
class CPlaceholderClipartPainter : public CIconClipartPainter
{
public:
    explicit CPlaceholderClipartPainter(const CReportClipartTraits& traits);
    ~CPlaceholderClipartPainter() override;
    void Paint(Gdiplus::Graphics& graphics, int width, int height) override;

    // The caption as drawn: the traits' caption, then the options both supported and set.
    static CString GetCaption(const CReportClipartTraits& traits);
    // The number drawn in the middle: the image index counted from one.
    static CString GetNumber(const CReportClipartTraits& traits);

private:
    CRefcountPtr<CReportClipartTraits> m_traits;
};
} // namespace quarnet
