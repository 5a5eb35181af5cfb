#pragma once
// IRDx calibrations: a device string and a 536-byte table of 256 raw values at evenly spaced
// temperatures. Every calibration met is built once into a calculator and held in a process-wide
// registry; a thermogram refers to it by its calibration table index. An index naming no
// calculator converts through the fallback (raw value = temperature in Kelvin).
//
// Whole images convert through cached tables of 65536 temperatures.

#include "basalt/ConversionTable.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/formats/avio_dias/IrdxFile.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{

class CThermo;
class IIStream;
class IOStream;
class CIRDxCalcFactory;

// The parameters of one thermogram a conversion needs.
struct CTemperatureCalcHandleTAB_U16
{
    double emissivity = 1;
    double transmission = 1;
    double ambientRaw = 0;
};

class CIRDxCalc
{
public:
    virtual ~CIRDxCalc() = default;
    // False for the fallback, which needs no parameters.
    virtual bool CreateHandle(const CThermo* thermo, CTemperatureCalcHandleTAB_U16& handle) const = 0;
    virtual double RawToSignal(const CTemperatureCalcHandleTAB_U16*, double raw) const { return raw; }
    virtual double SignalToTemperature(const CTemperatureCalcHandleTAB_U16* handle, double signal) const = 0;
    virtual double TemperatureToSignal(const CTemperatureCalcHandleTAB_U16* handle, double kelvin) const = 0;
    virtual double SignalToRaw(const CTemperatureCalcHandleTAB_U16*, double signal) const { return signal; }
    virtual CIRDxCalcFactory* GetFactory() const = 0;
    virtual uint16_t GetTableWord() const = 0;
    virtual void GetRange(double& minK, double& maxK) const = 0;
    virtual CString GetDeviceString() const = 0;
};

class CIRDxCalcOnFail : public CIRDxCalc
{
public:
    bool CreateHandle(const CThermo*, CTemperatureCalcHandleTAB_U16&) const override { return false; }
    double SignalToTemperature(const CTemperatureCalcHandleTAB_U16*, double signal) const override { return signal; }
    double TemperatureToSignal(const CTemperatureCalcHandleTAB_U16*, double kelvin) const override { return kelvin; }
    CIRDxCalcFactory* GetFactory() const override { return nullptr; }
    uint16_t GetTableWord() const override { return 0; }
    void GetRange(double& minK, double& maxK) const override
    {
        minK = 273.15;
        maxK = 373.15;
    }
    CString GetDeviceString() const override { return CString(); }
};

class CIRDxCalcTAB_U16 : public CIRDxCalc
{
public:
    static constexpr size_t kTableSize = 536;

    // What one read of a calibration gathers before the calculator is made; each load has its
    // own, so concurrent loads never mix their device strings and tables.
    struct Staging
    {
        CString deviceString;
        CIRDxData table;
    };

    class factory;

    // table must hold kTableSize bytes.
    CIRDxCalcTAB_U16(CIRDxCalcFactory* owner, const CString& deviceString, const CIRDxData& table);

    bool CreateHandle(const CThermo* thermo, CTemperatureCalcHandleTAB_U16& handle) const override;
    double SignalToTemperature(const CTemperatureCalcHandleTAB_U16* handle, double signal) const override;
    double TemperatureToSignal(const CTemperatureCalcHandleTAB_U16* handle, double kelvin) const override;
    CIRDxCalcFactory* GetFactory() const override { return m_factory; }
    uint16_t GetTableWord() const override;
    void GetRange(double& minK, double& maxK) const override
    {
        minK = m_minK;
        maxK = m_maxK;
    }
    CString GetDeviceString() const override { return m_deviceString; }
    const CIRDxData& GetTable() const { return m_table; }

private:
    CIRDxCalcFactory* m_factory;
    CString m_deviceString;
    double m_minK = 0;
    double m_maxK = 0;
    CConversionTable m_points; // forward: raw to Kelvin; reverse: Kelvin to raw
    CIRDxData m_table;
};

class CIRDxCalcFactory
{
public:
    virtual ~CIRDxCalcFactory() = default;
    virtual uint16_t GetId() const = 0;
    virtual void LoadCalibration(IIStream* stream, CIRDxCalcTAB_U16::Staging& staging) = 0;
    virtual void ReadFromFile(const CIRDxFile& file, size_t image, CIRDxCalcTAB_U16::Staging& staging) = 0;
    virtual void SaveCalibration(const CIRDxCalc& calc, IOStream* stream) = 0;
    virtual void WriteToSection(const CIRDxCalc& calc, CIRDxSection& section) = 0;
    virtual CIRDxData GetKey(const CIRDxCalcTAB_U16::Staging& staging) const = 0;
    // Throws CArchiveException(badIndex) for a table of another length.
    virtual std::shared_ptr<CIRDxCalc> Create(const CIRDxCalcTAB_U16::Staging& staging) = 0;
};

class CIRDxCalcTAB_U16::factory : public CIRDxCalcFactory
{
public:
    uint16_t GetId() const override { return 0; }
    void LoadCalibration(IIStream* stream, Staging& staging) override;
    void ReadFromFile(const CIRDxFile& file, size_t image, Staging& staging) override;
    void SaveCalibration(const CIRDxCalc& calc, IOStream* stream) override;
    void WriteToSection(const CIRDxCalc& calc, CIRDxSection& section) override;
    CIRDxData GetKey(const Staging& staging) const override { return staging.table; }
    std::shared_ptr<CIRDxCalc> Create(const Staging& staging) override;
};

class IrdxCalculatorRegistry
{
public:
    IrdxCalculatorRegistry();
    CIRDxCalcFactory* FindFactory(uint16_t kind);
    // The newest entry of an equal key, or null.
    std::shared_ptr<CIRDxCalc> Find(const CIRDxData& key, int64_t& index);
    void Register(const CIRDxData& key, std::shared_ptr<CIRDxCalc> calc, int64_t& index);
    std::shared_ptr<CIRDxCalc> GetOrCreate(CIRDxCalcFactory& factory, const CIRDxCalcTAB_U16::Staging& staging,
                                           int64_t& index);
    std::shared_ptr<CIRDxCalc> GetCalculator(const CIRDxFile& file, size_t image, int64_t& index);
    // The registered calculator, or the fallback outside the list.
    std::shared_ptr<CIRDxCalc> CalculatorAt(int64_t index);
    // The registered calculator, or null outside the list.
    std::shared_ptr<CIRDxCalc> RegisteredAt(int64_t index);

private:
    struct Entry
    {
        CIRDxData key;
        std::shared_ptr<CIRDxCalc> calc;
    };
    std::mutex m_lock;
    std::vector<std::unique_ptr<CIRDxCalcFactory>> m_factories;
    std::vector<Entry> m_entries;
    std::shared_ptr<CIRDxCalc> m_fallback;
};

IrdxCalculatorRegistry& GetIrdxCalculatorRegistry();

// The key of a calibration kept in a document stream: the stream's path and its NUL.
CIRDxData IrdxStreamKey(IIStream* stream);

// The conversions of the IRDx type; temperatures in the current unit.
double IrdxRawToSignal(const CThermo* thermo, const double* raw);
double IrdxSignalToTemperature(const CThermo* thermo, const double* signal);
double IrdxTemperatureToSignal(const CThermo* thermo, const double* temperature);
double IrdxSignalToRaw(const CThermo* thermo, const double* signal);

// A thermogram bound to its calculator for one operation.
struct IrdxBoundCalculator
{
    std::shared_ptr<CIRDxCalc> calc;
    CTemperatureCalcHandleTAB_U16 handle;
    bool hasHandle = false;

    double Temperature(double raw) const
    {
        const CTemperatureCalcHandleTAB_U16* h = hasHandle ? &handle : nullptr;
        return calc->SignalToTemperature(h, calc->RawToSignal(h, raw));
    }
    double Raw(double kelvin) const
    {
        const CTemperatureCalcHandleTAB_U16* h = hasHandle ? &handle : nullptr;
        return calc->SignalToRaw(h, calc->TemperatureToSignal(h, kelvin));
    }
};
IrdxBoundCalculator BindIrdxCalculator(const CThermo* thermo);

using IrdxTableCache = CConversionTableCache;
IrdxTableCache& GetIrdxTableCache();
void ClearIrdxTableCache();
void BuildIrdxTable(int length, const CThermo* thermo, double* table);
const double* GetIrdxTable(const CThermo* thermo);
void IrdxRawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect);
void IrdxRawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out, int outStride,
                                const RECT* rect);

} // namespace quarnet
