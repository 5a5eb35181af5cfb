#include "korvalis/filters/TempOffsetScripts.h"

namespace quarnet
{
void TempOffsetScriptParserTable::Parse(CRefcountPtr<TempOffsetCalculator>& calculator, const CString&,
                                        FilterOutsideAccess*, CString*) const
{
    calculator = nullptr;
}

void TempOffsetScriptParserReference::Parse(CRefcountPtr<TempOffsetCalculator>& calculator, const CString&,
                                            FilterOutsideAccess*, CString*) const
{
    calculator = nullptr;
}

const std::vector<CRefcountPtr<TempOffsetScriptParser>>& TempOffsetScriptParsers()
{
    static const std::vector<CRefcountPtr<TempOffsetScriptParser>> parsers{
        CRefcountPtr<TempOffsetScriptParser>(new TempOffsetScriptParserTable),
        CRefcountPtr<TempOffsetScriptParser>(new TempOffsetScriptParserReference)};
    return parsers;
}

CString FirstWord(const CString& text)
{
    const int end = text.FindOneOf(" \n\r\t");
    return end < 0 ? text : text.Left(end);
}

TempOffsetScriptParser* FindScriptParser(const CString& script)
{
    CString first = FirstWord(script);
    first.MakeLower();
    for (const auto& parser : TempOffsetScriptParsers())
    {
        CString word;
        parser->GetBeginWord(word);
        if (word == first)
            return parser;
    }
    return nullptr;
}

bool ValidateOffsetScript(const CString&, bool, FilterOutsideAccess*, CString&)
{
    return false;
}

CRefcountPtr<TempOffsetCalculator> CreateTempOffsetCalculator(const CString& script)
{
    CRefcountPtr<TempOffsetCalculator> calculator;
    if (TempOffsetScriptParser* parser = FindScriptParser(script))
        parser->Parse(calculator, script, nullptr, nullptr);
    return calculator;
}
} // namespace quarnet
