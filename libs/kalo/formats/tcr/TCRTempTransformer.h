#pragma once
// The calibration of TC2 thermograms: a temperature transformer turns raw pixel values into a
// radiometric signal and signals into object temperatures (degrees Celsius) through a signal
// curve made of quadratic sections, extended by tangents beyond the calibrated range. A
// thermogram refers to its transformer by an index into one process-wide registry, and its
// raw-to-temperature tables are kept in a small cache.

#include "basalt/RefCount.h"
#include "kalo/core/ConversionTableCacheFwd.h"
#include "win/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{
class CThermo;
} // namespace quarnet

namespace quarnet::tcr
{

class CDataSegmentImageCoefficients;

class CTCRTempTransformerImpl
{
public:
    // One section of the signal curve S(T) = (A T + B) T + C between t_lo and t_hi, with its
    // tangents at the transformer's T_min and T_max.
    struct Section
    {
        double tLow = 0, tHigh = 0;
        double A = 0, B = 0, C = 0;
        double sLow = 0, sHigh = 0;
        double sMin = 0, slopeMin = 0, interceptMin = 0;
        double sMax = 0, slopeMax = 0, interceptMax = 0;

        double Quadratic(double t) const { return (A * t + B) * t + C; }
    };

    virtual ~CTCRTempTransformerImpl() = default;
    // At least one section and T_max > T_min.
    virtual int IsValid() const;
    virtual double RawToSignal(double raw) const = 0;
    virtual double SignalToTemperature(double signal, double emissivity, double ambient) const = 0;
    virtual double TemperatureToSignal(double temperature, double emissivity, double ambient) const = 0;
    virtual double SignalToRaw(double signal) const = 0;
    // Both valid, the same sections, range low, T_min and T_max.
    virtual bool Equals(const CTCRTempTransformerImpl& other) const;

    // Inserts a section before the first one whose end is not below its own.
    void AddSection(double tLow, double tHigh, double A, double B, double C);
    // Sets T_min and T_max and every section's values and tangents there.
    void SetCalibratedRange(double tMin, double tMax);
    // S(T), extended by the tangents beyond the calibrated range.
    double Curve(double temperature) const;
    // T(S); inside the sections clamped to [-100, 100000].
    double InverseCurve(double signal) const;

    double GetRangeLow() const { return m_rangeLow; }
    double GetRangeHigh() const { return m_rangeHigh; }
    double GetTMin() const { return m_tMin; }
    double GetTMax() const { return m_tMax; }
    const std::vector<Section>& GetSections() const { return m_curve; }

protected:
    // The radiometric model of the Brisavo and Vomtar variants: the object's share of the signal
    // is the measured signal's excess over the ambient signal divided by the emissivity.
    double ModelSignalToTemperature(double signal, double emissivity, double ambient) const;
    double ModelTemperatureToSignal(double temperature, double emissivity, double ambient) const;

    double m_rangeLow = 0;
    double m_rangeHigh = -1;
    double m_tMin = 0;
    double m_tMax = -1;
    std::vector<Section> m_curve;

private:
    static double InvertSection(const Section& section, double signal, double tMin, double tMax);
};

class CTCRTempTransformerBrisavo : public CTCRTempTransformerImpl
{
public:
    // Builds from a coefficient set; stays invalid unless the set is one of kind 3 that gives
    // sections, a range and a gain.
    void Build(uint32_t kind, const std::vector<float>& f);

    int IsValid() const override;
    double RawToSignal(double raw) const override { return (raw - 32768) * m_gain + m_offset; }
    double SignalToTemperature(double signal, double emissivity, double ambient) const override
    {
        return ModelSignalToTemperature(signal, emissivity, ambient);
    }
    double TemperatureToSignal(double temperature, double emissivity, double ambient) const override
    {
        return ModelTemperatureToSignal(temperature, emissivity, ambient);
    }
    double SignalToRaw(double signal) const override { return (signal - m_offset) / m_gain + 32768; }
    bool Equals(const CTCRTempTransformerImpl& other) const override;

    double GetGain() const { return m_gain; }
    double GetOffset() const { return m_offset; }

private:
    double m_gain = 0;
    double m_offset = 0;
};

// The shared holder of one implementation.
class CTCRTempTransformer : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CTCRTempTransformer(std::unique_ptr<CTCRTempTransformerImpl> impl) : m_impl(std::move(impl)) {}
    CTCRTempTransformerImpl& Impl() const { return *m_impl; }
    bool IsValid() const { return m_impl && m_impl->IsValid(); }

private:
    std::unique_ptr<CTCRTempTransformerImpl> m_impl;
};

// The registry. An invalid transformer is dropped (-1); an equal registered one gives its index;
// otherwise the transformer is appended. Safe to call from several threads.
int64_t InternTransformer(const CRefcountPtr<CTCRTempTransformer>& transformer);
// The registered valid transformer of an index, or null.
CRefcountPtr<CTCRTempTransformer> GetTransformer(int64_t index);
// A Brisavo transformer from a coefficients segment, interned.
int64_t CreateBrisavoTransformerIndex(const CDataSegmentImageCoefficients& coefficients);
// The number of registered transformers.
size_t RegisteredTransformerCount();

// The raw-to-temperature tables of TC2 thermograms (Kelvin for every raw value; 0 everywhere
// without a transformer), keyed among others by emissivity, ambient temperature and index.
CConversionTableCache& TCRConversionTableCache();

// The operations the TC2 image types give to the registry. The output starts at the rectangle's
// corner; values are in the current unit.
void TCRRawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect);
void TCRRawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                               const RECT* rect);
double TCRRawToSignal(const CThermo* thermo, const double* value);
double TCRSignalToTemperature(const CThermo* thermo, const double* value);
double TCRTemperatureToSignal(const CThermo* thermo, const double* value);
double TCRSignalToRaw(const CThermo* thermo, const double* value);

} // namespace quarnet::tcr
