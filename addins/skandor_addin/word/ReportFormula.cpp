#include "ReportFormula.h"

#include "basalt/Stream.h"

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
    m_fieldStyle.SaveNoTag(stream);
}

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
            ReportFormula formula;
            formula.Load(stream);
            m_formulas.push_back(formula);
        }
        else
            stream->SkipRecord();
    }
    return 1;
}
} // namespace quarnet
