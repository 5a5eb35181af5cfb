#pragma once
// Pixel masks decide, pixel by pixel, which pixels of a thermogram belong to a measurement. Every
// area carries one and the document carries one range of interest. Masks are shared (reference
// counted), observable (a change event with a flag: 1 final, 0 a preview while a dialog is being
// edited) and persistent as records tagged with their kind's factory tag.
//
// Evaluation: CreatePixelData prepares what IsPixelIn needs for one thermogram (on the main
// thread); IsPixelIn only reads that data and the thermogram, so it is called from parallel
// workers. Changes, events and persistence run on the main thread.

#include "basalt/EventSource.h"
#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "win/Geometry.h"
#include "win/String.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class CThermo;

class PixelMaskEventSink
{
public:
    virtual ~PixelMaskEventSink() = default;
    // flag: 1 for a final change (loading, a dialog's OK or Cancel), 0 for a preview.
    virtual void OnPixelMaskChanged(int flag) = 0;
};

// What a mask prepared for one thermogram. Each kind derives its own.
class PixelMaskData : public IRefCounterT<CRefCountMultiThreadModel>
{
};

class PixelMask : public IRefCounterT<CRefCountMultiThreadModel>,
                  public EventSourceT<PixelMaskEventSink>,
                  public IPersistent
{
public:
    // Prepares the pixel data of the thermogram (data may stay empty).
    virtual void CreatePixelData(const CThermo* thermo, CRefcountPtr<PixelMaskData>& data) const = 0;
    // Whether the pixel belongs; data is what CreatePixelData made (may be null).
    virtual bool IsPixelIn(const PixelMaskData* data, int x, int y) const = 0;
    // IsPixelIn for the pixels x0..x1 (both included) of row y at once: out[x - x0] is 1 for a
    // pixel that belongs, else 0. Called from parallel workers as IsPixelIn is; kinds with a
    // cheaper way over a whole run override it.
    virtual void SelectRun(const PixelMaskData* data, int x0, int x1, int y, uint8_t* out) const;
    // The same answers as bits: bit i % 64 of words[i / 64] is set when pixel x0 + i belongs;
    // the bits past the run's end in its last word are clear.
    virtual void SelectRunBits(const PixelMaskData* data, int x0, int x1, int y, uint64_t* words) const;
    // The mask selects every pixel whatever the image.
    virtual bool SelectsAll() const = 0;
    // A short text for drawing on the area; empty when there is nothing to say.
    virtual void Describe(CString& text, const CThermo* thermo) const = 0;

    // Fires the change event with the flag.
    void NotifyChanged(int flag) const;

    int IsComposite() const override { return 1; }
    // BeforeLoadImpl, the records, AfterLoadImpl.
    void Load(IIStream* stream) override;

    // The mask of a composite value (the record's name already read): the first record whose tag
    // names a mask kind is created and loaded, every other record skipped. Null when there is
    // none. An exception while loading frees the mask and propagates.
    static CRefcountPtr<PixelMask> ReadFromComposite(IIStream* stream);
    // Writes a composite value holding the mask's own tagged record (an empty composite for null).
    static void WriteToComposite(IOStream* stream, const PixelMask* mask);

    // Pairs hold pairs: deeper nesting than this is refused as a format error when loading.
    static constexpr int kMaxNesting = 16;

protected:
    PixelMask() = default;
    // A copy is a new object: no sinks, its own count.
    PixelMask(const PixelMask& other) : IRefCounterBase(), IRefCounterT(), EventSourceT(), IPersistent(other) {}
    PixelMask& operator=(const PixelMask&) { return *this; }

    virtual void BeforeLoadImpl() {}
    virtual void AfterLoadImpl(IIStream* /*stream*/) {}
};

// Evaluates the mask for every pixel of rect (clipped to the thermogram's image), rows in
// parallel: out[(y - top) * width + (x - left)] is 1 for a selected pixel. rect is returned
// clipped. The thermogram's pixels must not change meanwhile.
void SelectPixels(const PixelMask& mask, const CThermo* thermo, CRect& rect, std::vector<uint8_t>& out);
// The number of pixels of the image the mask selects.
int64_t CountSelectedPixels(const PixelMask& mask, const CThermo* thermo);

// Selects every pixel.
class CPixelMaskAuto : public PixelMask
{
public:
    static const char* PersistentTag() { return "pixel_mask_auto"; }
    CPixelMaskAuto();
    void CreatePixelData(const CThermo* thermo, CRefcountPtr<PixelMaskData>& data) const override;
    bool IsPixelIn(const PixelMaskData* data, int x, int y) const override;
    bool SelectsAll() const override { return true; }
    void Describe(CString& text, const CThermo* thermo) const override;
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
};

// Pixels whose value lies within a lower and/or an upper limit.
class PixelMaskRangeOI : public PixelMask
{
public:
    static const char* PersistentTag() { return "pixel_mask_range_oi"; }
    // Bits of the limits.
    static constexpr int kLower = 1;
    static constexpr int kUpper = 2;

    PixelMaskRangeOI();
    // Copies limits, temperature flag, minimum and maximum (not the sinks).
    PixelMaskRangeOI(const PixelMaskRangeOI& other);
    PixelMaskRangeOI& operator=(const PixelMaskRangeOI& other);

    // Stores the limits; min and max are in the thermogram's value units. Then NotifyChanged.
    virtual void SetLimits(const CThermo* thermo, int limits, double min, double max, int flag);
    // The limits in the thermogram's value units; 0 (min 0, max -1) when the thermogram's
    // temperature support differs from the one the limits were taken with, or for no limits.
    int GetLimits(const CThermo* thermo, double& min, double& max) const;
    // The interval of values selected; false when it is empty (no limits).
    bool GetLimitRange(const CThermo* thermo, double& low, double& high) const;

    void CreatePixelData(const CThermo* thermo, CRefcountPtr<PixelMaskData>& data) const override;
    bool IsPixelIn(const PixelMaskData* data, int x, int y) const override;
    void SelectRun(const PixelMaskData* data, int x0, int x1, int y, uint8_t* out) const override;
    void SelectRunBits(const PixelMaskData* data, int x0, int x1, int y, uint64_t* words) const override;
    bool SelectsAll() const override { return m_limits == 0; }
    void Describe(CString& text, const CThermo* thermo) const override;

    // "limits", "temperature", "min", "max"; with the temperature flag min and max in Celsius.
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    // Whether the thermogram's values can be temperatures (its image type says so).
    static bool IsTemperatureSupported(const CThermo* thermo);
    // A value of the thermogram into the representation the limits are kept in, and back. The
    // library keeps temperatures in the current unit, so both are the identity; records convert.
    static double T2Temperature(const CThermo* thermo, double value);
    static double Temperature2T(const CThermo* thermo, double value);

    // The stored fields as they are (for tests and the undo history).
    int GetStoredLimits() const { return m_limits; }
    bool GetStoredTemperature() const { return m_temperature; }
    double GetStoredMin() const { return m_min; }
    double GetStoredMax() const { return m_max; }
    bool operator==(const PixelMaskRangeOI& o) const
    {
        return m_limits == o.m_limits && m_temperature == o.m_temperature && m_min == o.m_min && m_max == o.m_max;
    }

protected:
    void BeforeLoadImpl() override;
    void AfterLoadImpl(IIStream* stream) override;
    // Clears the limits without an event.
    void ClearLimits();

private:
    int m_limits = 0;
    bool m_temperature = false;
    double m_min = 0.0;
    double m_max = -1.0;
};

// Pixels on an edge: the Sobel gradient along x or y reaches 1000 / strength.
class PixelMaskEdges : public PixelMask
{
public:
    static const char* PersistentTag() { return "pixel_mask_edges"; }
    static constexpr int kMaxStrength = 200;
    PixelMaskEdges();
    void SetStrength(int strength, int flag);
    int GetStrength() const { return m_strength; }
    double GetThreshold() const { return m_threshold; }

    void CreatePixelData(const CThermo* thermo, CRefcountPtr<PixelMaskData>& data) const override;
    bool IsPixelIn(const PixelMaskData* data, int x, int y) const override;
    bool SelectsAll() const override { return false; }
    void Describe(CString& text, const CThermo* thermo) const override;
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

private:
    int m_strength = 0;
    double m_threshold = 0.0;
};

// Two masks combined with OR or AND, each optionally negated. A change of an operand fires the
// pair's own event with the same flag.
class PixelMaskPair : public PixelMask, public PixelMaskEventSink
{
public:
    static const char* PersistentTag() { return "pixel_mask_pair"; }
    enum Op : int
    {
        e_Or = 0,
        e_And = 1
    };
    // For loading: no operands, OR, no negations.
    PixelMaskPair();
    // left AND (NOT) right.
    PixelMaskPair(PixelMask* left, PixelMask* right, bool notRight);
    ~PixelMaskPair() override;
    PixelMaskPair(const PixelMaskPair&) = delete;
    PixelMaskPair& operator=(const PixelMaskPair&) = delete;

    PixelMask* GetLeft() const { return m_left; }
    PixelMask* GetRight() const { return m_right; }
    int GetOp() const { return m_op; }
    bool GetNotLeft() const { return m_notLeft; }
    bool GetNotRight() const { return m_notRight; }

    void CreatePixelData(const CThermo* thermo, CRefcountPtr<PixelMaskData>& data) const override;
    bool IsPixelIn(const PixelMaskData* data, int x, int y) const override;
    bool SelectsAll() const override;
    void Describe(CString& text, const CThermo* thermo) const override;
    // "left", "right" (composites with the operand's record), "op", "not_left", "not_right".
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    void OnPixelMaskChanged(int flag) override;

protected:
    void BeforeLoadImpl() override;
    void AfterLoadImpl(IIStream* stream) override;

private:
    void Subscribe();
    void Unsubscribe();

    CRefcountPtr<PixelMask> m_left;
    CRefcountPtr<PixelMask> m_right;
    int m_op = e_Or;
    bool m_notLeft = false;
    bool m_notRight = false;
    bool m_subscribed = false;
};

} // namespace quarnet
