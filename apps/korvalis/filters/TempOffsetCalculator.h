#pragma once
// How a temperature-offset filter finds its offset for a run: a calculator made from the filter's
// script. A reference calculator takes the offset from a measurement and its reference value (an
// object chain that holds one cannot take the image chain's values as they are). The base answers
// as a calculator that uses no measurement; the script calculators derive from it.

#include "basalt/RefCount.h"
#include "korvalis/probes/ObjectMeasurement.h"

#include <map>

namespace quarnet
{
class AnaFilter;
class CThermo;
class FilterOutsideAccess;

class TempOffsetCalculator : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    ~TempOffsetCalculator() override = default;
    // The measurement the calculator reads; false when it reads none.
    virtual bool GetMeasurementId(ObjectMeasurementKey& /*id*/) const { return false; }
    // The temperature offset of one run.
    virtual double ComputeOffset(FilterOutsideAccess& /*access*/, CThermo* /*thermo*/) { return 0.0; }
    // Whether the offset comes from a reference measurement.
    virtual bool IsReference() const { return false; }
    // The measured value of the reference measurement and its reference value; false when there
    // is none.
    virtual bool GetReferencePair(FilterOutsideAccess& /*access*/, double& /*measured*/, double& /*reference*/)
    {
        return false;
    }
};

// A measurement and the value it should read: no offset of its own, it drives the intensity
// correction of the emissivity filter.
class TempOffsetCalculatorReference : public TempOffsetCalculator
{
public:
    TempOffsetCalculatorReference(const ObjectMeasurementKey& id, double reference) : m_id(id), m_reference(reference)
    {
    }
    bool GetMeasurementId(ObjectMeasurementKey& id) const override;
    double ComputeOffset(FilterOutsideAccess& access, CThermo* thermo) override;
    bool IsReference() const override { return true; }
    // The measurement's current value as measured and the stored reference; false, both untouched,
    // when the access has no value for the measurement.
    bool GetReferencePair(FilterOutsideAccess& access, double& measured, double& reference) override;

private:
    ObjectMeasurementKey m_id;
    double m_reference;
};

// A table from a measurement's value to a temperature offset, stepwise or linear.
class TempOffsetCalculatorTable : public TempOffsetCalculator
{
public:
    using Table = std::map<double, double>; // measurement value -> offset, ascending

    TempOffsetCalculatorTable(bool linear, const ObjectMeasurementKey& id, Table table)
        : m_linear(linear ? 1 : 0), m_id(id), m_table(std::move(table))
    {
    }
    bool GetMeasurementId(ObjectMeasurementKey& id) const override;
    // The look-up of the measurement's current value; 0 with fewer than two entries or without a
    // value.
    double ComputeOffset(FilterOutsideAccess& access, CThermo* thermo) override;
    // The look-up of one value (what ComputeOffset does with the measured value).
    double LookUp(double value) const;

    bool IsLinear() const { return m_linear != 0; }
    const Table& GetTable() const { return m_table; }

private:
    int m_linear;
    ObjectMeasurementKey m_id;
    Table m_table;
};

// What the temperature-offset filters offer: the calculator of their current script, or null.
class TempOffsetCalculatorSource
{
public:
    virtual ~TempOffsetCalculatorSource() = default;
    virtual TempOffsetCalculator* GetCalculator() const = 0;
};

// The calculator of a filter that has one, else null (also for null).
TempOffsetCalculator* FindTempOffsetCalculator(const AnaFilter* filter);
// Whether the filter's calculator is a reference calculator.
bool HasReferenceCalculator(const AnaFilter* filter);
} // namespace quarnet
