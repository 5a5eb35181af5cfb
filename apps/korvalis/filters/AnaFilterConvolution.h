#pragma once
// The convolution filter: every output is the weighted sum of the 5 x 5 pixels around it (a
// correlation, the kernel is not mirrored) divided by the kernel's divisor; missing neighbours at
// the image's border are the nearest edge pixel. Edge kernels, whose weights sum to zero, turn
// temperatures into gradients, so such a filter changes the temperature scale.

#include "basalt/ConvolutionKernels.h"
#include "korvalis/filters/FilterClassTable.h"
#include "korvalis/filters/NeighbourhoodFilter.h"

namespace quarnet
{
class AnaFilterConvolution : public NeighbourhoodFilter
{
public:
    static constexpr int kTypeId = 5;
    class ClassInfo : public TableFilterClassInfo
    {
    public:
        static ClassInfo& Instance();
        ClassInfo() : TableFilterClassInfo(kTypeId) {}
        // Without a parent window a filter to load into; with one the kernel dialog first (null on
        // Cancel).
        CRefcountPtr<AnaFilter> Create(CWnd* parent, const CPoint* position,
                                       FilterOutsideAccess* access) const override;
    };

    // An all-zero kernel with divisor 1 until a record or the dialog gives one.
    explicit AnaFilterConvolution(const AnaFilter::ClassInfo* info = &ClassInfo::Instance());
    // A filter of the kernel with an empty name (the kernel dialog's preview).
    AnaFilterConvolution(const AnaFilter::ClassInfo* info, const convolution_kernel& kernel);

    // 2, whatever the kernel.
    int GetMargin() const override { return 2; }
    // |1 - S / divisor| > 0.1, S the sum of the entries.
    bool ChangesTemperatureScale() const override;
    // "Convolution - <kernel name>".
    CString GetName() const override;
    // The kernel dialog on the filter's kernel; on OK the kernel and its name are taken.
    bool Edit(AnaObject* object, CWnd* parent, const CPoint* position, FilterOutsideAccess* access) override;
    // "name" and "kernel" (the 112-byte record).
    void SaveValues(IOStream* stream) const override;
    // A "kernel" of another length fails with the stream's error. A stored divisor of magnitude at
    // most 0.00001, or one that is no finite number, reads as 1: it would make every value
    // infinite or no number.
    bool LoadValue(IIStream* stream, const CString& key) override;

    const convolution_kernel& GetKernel() const { return m_kernel; }
    const CString& GetKernelName() const { return m_name; }
    // Takes kernel and name and tells the sinks.
    void SetKernel(const convolution_kernel& kernel, const CString& name);

    // The kernel at every pixel of rect (half-open, inside the image) from input into output.
    static void ConvolveRect(const convolution_kernel& kernel, const RECT& rect, const double* input, double* output,
                             int width, int height);
    // The kernel at one pixel.
    static double ConvolvePixel(const convolution_kernel& kernel, int x, int y, const double* input, int width,
                                int height);

protected:
    void ComputeRect(const RECT& rect, const double* input, double* output, int width, int height) override;
    void ComputePixel(int x, int y, const double* input, double* output, int width, int height) override;

private:
    convolution_kernel m_kernel;
    CString m_name;
};

// The divisor the filter and the kernel dialog use: 1 for a magnitude of at most 0.00001 and for a
// value that is no finite number.
double UsableDivisor(double divisor);
} // namespace quarnet
