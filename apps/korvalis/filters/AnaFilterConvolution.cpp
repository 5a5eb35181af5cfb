/*
 * Applies a 5 x 5 weighted sum with a divisor to an image, and edits, saves and reloads that
 * kernel with its name. A kernel arrives through a constructor, from the dialog by way of
 * SetKernel, or from a record in LoadValue; ComputeRect and ComputePixel then pass it to the
 * static ConvolveRect and ConvolvePixel. ConvolveRect leaves columns near the left and right
 * borders to ConvolvePixel and runs an unrolled loop over the others. Input and output must be
 * separate arrays, because later pixels still need the unfiltered neighbours.
 */
#include "korvalis/filters/AnaFilterConvolution.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/filters/DialogFilterConvolution.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quarnet
{
double UsableDivisor(double divisor)
{
    // The magnitude is tested, so a negative divisor such as -4 is kept, while 0, an infinity and
    // a NaN give 1.
    return std::isfinite(divisor) && std::fabs(divisor) > 0.00001 ? divisor : 1.0;
}

AnaFilterConvolution::ClassInfo& AnaFilterConvolution::ClassInfo::Instance()
{
    static ClassInfo info;
    return info;
}

CRefcountPtr<AnaFilter> AnaFilterConvolution::ClassInfo::Create(CWnd* parent, const CPoint*, FilterOutsideAccess*) const
{
    CRefcountPtr<AnaFilterConvolution> filter(new AnaFilterConvolution(this));
    if (parent)
    {
        CDialogFilterConvolution dialog(parent);
        // On Cancel the filter created above is released with its pointer, and the caller gets an
        // empty one.
        if (dialog.DoModal() != IDOK)
            return {};
        convolution_kernel kernel{};
        dialog.GetKernel(kernel);
        filter->SetKernel(kernel, dialog.GetName());
    }
    return CRefcountPtr<AnaFilter>(static_cast<AnaFilterConvolution*>(filter));
}

AnaFilterConvolution::AnaFilterConvolution(const AnaFilter::ClassInfo* info)
    : NeighbourhoodFilter(info), m_kernel{1.0, {}}
{
}

AnaFilterConvolution::AnaFilterConvolution(const AnaFilter::ClassInfo* info, const convolution_kernel& kernel)
    : NeighbourhoodFilter(info), m_kernel(kernel)
{
}

bool AnaFilterConvolution::ChangesTemperatureScale() const
{
    const double sum = static_cast<double>(KernelSum(m_kernel));
    // Weights summing to 9 over divisor 9 give 0, so the scale is kept; 9 over 8 gives 0.125 and
    // counts as a change. The all-zero starting kernel gives 1 and counts as a change too.
    return std::fabs(1.0 - sum / m_kernel.divisor) > 0.1;
}

CString AnaFilterConvolution::GetName() const
{
    CString name;
    name.Format("%s - %s", TranslateText("SD057", "Convolution").GetString(), m_name.GetString());
    return name;
}

bool AnaFilterConvolution::Edit(AnaObject*, CWnd* parent, const CPoint*, FilterOutsideAccess*)
{
    CDialogFilterConvolution dialog(parent);
    dialog.SetKernel(m_kernel);
    if (dialog.DoModal() != IDOK)
        return false;
    convolution_kernel kernel{};
    dialog.GetKernel(kernel);
    SetKernel(kernel, dialog.GetName());
    return true;
}

void AnaFilterConvolution::SetKernel(const convolution_kernel& kernel, const CString& name)
{
    m_kernel = kernel;
    m_name = name;
    NotifyChanged();
}

void AnaFilterConvolution::SaveValues(IOStream* stream) const
{
    stream->BeginRecordOut("name");
    stream->WriteStr(m_name);
    uint8_t bytes[kKernelRecordSize];
    KernelToBytes(m_kernel, bytes);
    stream->BeginRecordOut("kernel");
    // Written unpacked at a fixed size, which is the length LoadValue insists on.
    stream->WriteBin(bytes, static_cast<int>(kKernelRecordSize), IOStream::e_PackNone);
}

bool AnaFilterConvolution::LoadValue(IIStream* stream, const CString& key)
{
    if (key == "name")
    {
        m_name = stream->ReadStr();
        return true;
    }
    if (key != "kernel")
        return false;
    const void* data = nullptr;
    int length = 0;
    stream->ReadBin(data, length);
    // This check has to come before KernelFromBytes, which gets only the pointer and cannot know
    // how many bytes stand behind it.
    stream->Check(length == static_cast<int>(kKernelRecordSize) && data != nullptr);
    m_kernel = KernelFromBytes(static_cast<const uint8_t*>(data));
    m_kernel.divisor = UsableDivisor(m_kernel.divisor);
    return true;
}

double AnaFilterConvolution::ConvolvePixel(const convolution_kernel& kernel, int x, int y, const double* input,
                                           int width, int height)
{
    double acc = 0;
    for (int i = 0; i < 5; ++i)
    {
        // Clamping repeats the edge row: for y = 0 in a tall enough image the five rows are 0, 0,
        // 0, 1 and 2. The columns below follow the same rule. Width and height must be at least 1,
        // or the clamp bounds would be reversed.
        const int r = std::clamp(y - 2 + i, 0, height - 1);
        const double* row = input + static_cast<ptrdiff_t>(r) * width;
        for (int j = 0; j < 5; ++j)
        {
            const int c = std::clamp(x - 2 + j, 0, width - 1);
            acc += static_cast<double>(kernel.matrix[i * 5 + j]) * row[c];
        }
    }
    return acc / kernel.divisor;
}

void AnaFilterConvolution::ConvolveRect(const convolution_kernel& kernel, const RECT& rect, const double* input,
                                        double* output, int width, int height)
{
    // An empty rectangle has no work, and a zero width or height would give std::clamp an upper
    // bound of -1 below its lower bound of 0.
    if (rect.right <= rect.left || rect.bottom <= rect.top || width <= 0 || height <= 0)
        return;
    // The weights are widened once here instead of at every tap; ConvolvePixel makes the same
    // conversion, so the products agree.
    double w[25];
    for (int k = 0; k < 25; ++k)
        w[k] = static_cast<double>(kernel.matrix[k]);
    const double divisor = kernel.divisor;
    // Columns whose five taps all lie inside the image take no clamping.
    const int innerLeft = std::max<int>(rect.left, 2);
    // The last tap reads column x + 2, so x must stay below width - 2. In an image 10 wide the
    // unclamped columns are 2 to 7.
    const int innerRight = std::min<int>(rect.right, width - 2);
    ForEachRowRange(rect.top, rect.bottom,
                    [&](int first, int last)
                    {
                        for (int y = first; y < last; ++y)
                        {
                            // Rows are clamped once per output row, so the inner loop needs no
                            // vertical border case.
                            const double* rows[5];
                            for (int i = 0; i < 5; ++i)
                                rows[i] = input + static_cast<ptrdiff_t>(std::clamp(y - 2 + i, 0, height - 1)) * width;
                            double* out = output + static_cast<ptrdiff_t>(y) * width;
                            // The rectangle may end before column 2, so the left border loop stops
                            // at whichever comes first.
                            const int edgeEnd = std::min<int>(rect.right, innerLeft);
                            for (int x = rect.left; x < edgeEnd; ++x)
                                out[x] = ConvolvePixel(kernel, x, y, input, width, height);
                            for (int x = innerLeft; x < innerRight; ++x)
                            {
                                // The same order of sums as ConvolvePixel, so both give equal bits.
                                double acc = 0;
                                for (int i = 0; i < 5; ++i)
                                {
                                    const double* p = rows[i] + x - 2;
                                    const double* wi = w + 5 * i;
                                    acc += wi[0] * p[0];
                                    acc += wi[1] * p[1];
                                    acc += wi[2] * p[2];
                                    acc += wi[3] * p[3];
                                    acc += wi[4] * p[4];
                                }
                                out[x] = acc / divisor;
                            }
                            // Starting at the largest of the three bounds computes each column
                            // once even in narrow images. With width 3 and a rectangle from 0 to
                            // 3, the left loop takes columns 0 and 1, the middle loop none, and
                            // this one column 2.
                            for (int x = std::max<int>(std::max<int>(innerRight, innerLeft), rect.left); x < rect.right;
                                 ++x)
                                out[x] = ConvolvePixel(kernel, x, y, input, width, height);
                        }
                    });
}

void AnaFilterConvolution::ComputeRect(const RECT& rect, const double* input, double* output, int width, int height)
{
    ConvolveRect(m_kernel, rect, input, output, width, height);
}

void AnaFilterConvolution::ComputePixel(int x, int y, const double* input, double* output, int width, int height)
{
    // A pixel outside the image is ignored, since its index would fall on another row or outside
    // the array.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    output[static_cast<ptrdiff_t>(y) * width + x] = ConvolvePixel(m_kernel, x, y, input, width, height);
}
} // namespace quarnet
