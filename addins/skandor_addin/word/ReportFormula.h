#pragma once
// The formulas of a report document: named calculations over a frame's values whose results are
// shown like measured values, each with an optional style (bold, a colour) for when a condition
// holds. They are stored with the document's data.

#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CReportFieldScheme;
class CReportFieldValueCollection;

class ConditionalFieldStyle : public IPersistentStaticImpl<IPersistent>
{
public:
    // The word processor's automatic colour.
    static constexpr int kAutomaticColor = -16777216;

    CString GetPersistID() const override { return "conditional_field_style"; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    // Changes nothing: no condition, or neither bold nor a colour of its own.
    bool IsEmpty() const { return m_condition.IsEmpty() || (m_makeBold == 0 && m_color == kAutomaticColor); }

    CString m_condition;
    int m_makeBold = 0;
    int m_color = kAutomaticColor;
};

class ReportFormula : public IPersistentStaticImpl<IPersistent>
{
public:
    CString GetPersistID() const override { return "report_formula"; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    CString m_name; // also the field key of the result
    CString m_script;
    int m_precision = 1;
    int m_keepUnit = 1;
    ConditionalFieldStyle m_fieldStyle;
};

class ReportFormulaCollection : public IRefCounterT<CRefCountMultiThreadModel>,
                                public IPersistentStaticImpl<IPersistent>
{
public:
    CString GetPersistID() const override { return "report_formula_collection"; }
    void SaveImpl(IOStream* stream) const override;
    // Empties the list before it reads "formulas".
    int LoadImpl(IIStream* stream, const CString& name) override;

    std::vector<ReportFormula> m_formulas;
};

// The formula values of one report frame: for each formula in order a value under its name (image
// -1, index 0) with the calculator's text and, when the formula has a style, the has-style flag and
// (when its condition holds) its colour and bold flag. Formulas see the data values only, never
// each other's results. Without formulas, scheme or data values the result stays empty.
void CalculateFormulaValues(const CReportFieldValueCollection* dataValues, const CReportFieldScheme* scheme,
                            const ReportFormulaCollection* formulas, CRefcountPtr<CReportFieldValueCollection>& result);
} // namespace quarnet
