/*
 * Stores report formulas as named records and computes their values for a frame. Each class writes
 * its members under fixed names and reads them back by name, with the style nested in the formula
 * and the formulas nested in the collection. The calculation runs every script through one
 * calculator and gathers the texts and styles in a new value collection, which report fields then
 * look up by formula name.
 */
#include "ReportFormula.h"

#include "basalt/Stream.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/ReportFormulaCalculator.h"

namespace quarnet
{
void ConditionalFieldStyle::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("condition");
    stream->WriteStr(m_condition.GetString());
    stream->BeginRecordOut("make_bold");
    stream->WriteInt(m_makeBold);
    stream->BeginRecordOut("color");
    stream->WriteInt(m_color);
}

// A member whose record is absent keeps the value it had, so a new style stays without bold and
// with the automatic colour.
int ConditionalFieldStyle::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "condition")
        m_condition = stream->ReadStr();
    else if (name == "make_bold")
        m_makeBold = stream->ReadInt();
    else if (name == "color")
        m_color = stream->ReadInt();
    else
        return 0;
    return 1;
}

void ReportFormula::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("name");
    stream->WriteStr(m_name.GetString());
    stream->BeginRecordOut("script");
    stream->WriteStr(m_script.GetString());
    stream->BeginRecordOut("precision");
    stream->WriteInt(m_precision);
    stream->BeginRecordOut("keep_unit");
    stream->WriteInt(m_keepUnit);
    stream->BeginRecordOut("field_style");
    // The style is saved without its own tag because the "field_style" record opened just above
    // already names it.
    m_fieldStyle.SaveNoTag(stream);
}

// The names must match those in SaveImpl. A formula stored without "precision" or "keep_unit"
// keeps the initial 1 for each.
int ReportFormula::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "name")
        m_name = stream->ReadStr();
    else if (name == "script")
        m_script = stream->ReadStr();
    else if (name == "precision")
        m_precision = stream->ReadInt();
    else if (name == "keep_unit")
        m_keepUnit = stream->ReadInt();
    else if (name == "field_style")
        m_fieldStyle.Load(stream);
    else
        return 0;
    return 1;
}

void ReportFormulaCollection::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("formulas");
    stream->BeginCompositeOut();
    for (const ReportFormula& formula : m_formulas)
        formula.Save(stream);
    stream->EndCompositeOut();
}

int ReportFormulaCollection::LoadImpl(IIStream* stream, const CString& name)
{
    if (name != "formulas")
        return 0;
    m_formulas.clear();
    stream->BeginCompositeIn();
    CString record;
    while (stream->BeginRecordIn(record))
    {
        if (record == "report_formula")
        {
            // Each formula is loaded into a new object, so nothing carries over from the one
            // before it when a record is absent.
            ReportFormula formula;
            formula.Load(stream);
            m_formulas.push_back(formula);
        }
        else
            stream->SkipRecord();
    }
    return 1;
}

void CalculateFormulaValues(const CReportFieldValueCollection* dataValues, const CReportFieldScheme* scheme,
                            const ReportFormulaCollection* formulas, CRefcountPtr<CReportFieldValueCollection>& result)
{
    // The result is replaced before the checks, so the caller gets a collection, possibly empty,
    // even when there is nothing to calculate.
    result = new CReportFieldValueCollection;
    if (!formulas || formulas->m_formulas.empty() || !scheme || !dataValues)
        return;
    CRefcountPtr<ReportFormulaCalculator> calculator(new ReportFormulaCalculator(scheme, dataValues));
    for (const ReportFormula& formula : formulas->m_formulas)
    {
        CReportFieldValue value(formula.m_name, CString());
        value.SetValue(calculator->Calculate(formula.m_script, formula.m_precision, formula.m_keepUnit));
        const ConditionalFieldStyle& style = formula.m_fieldStyle;
        if (!style.IsEmpty())
        {
            // The flag is set before the condition is tested, so a field whose condition has
            // ceased to hold still gets its font rewritten and loses the earlier highlight.
            value.SetHasStyle(true);
            if (calculator->CalculateCondition(style.m_condition))
            {
                value.SetColor(style.m_color);
                value.SetBold(style.m_makeBold != 0);
            }
        }
        // Results go into the separate collection, not into dataValues, which the calculator
        // reads; a formula named like a measured value therefore does not change what later
        // formulas see.
        result->AddFieldValue(-1, formula.m_name, 0, value);
    }
}
} // namespace quarnet
