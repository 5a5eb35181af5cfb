#pragma once
// What the table tests share: a table read back as the texts of its rows (each row as many texts
// as it has cells, field codes and cell marks left out, paragraphs inside a cell as line feeds),
// and the document a table lies in.

#include "skandor_addin/word/WordCalls.h"

#include "word/Word.h"

#include <string>
#include <vector>

namespace quarnet::test
{
using TableTexts = std::vector<std::vector<std::string>>;

// The text a user sees in a cell.
inline std::string VisibleCellText(const CString& raw)
{
    std::string out;
    int fieldDepth = 0;
    bool inCode = false;
    for (char c : std::string(raw.GetString()))
    {
        if (c == 0x13)
        {
            ++fieldDepth;
            inCode = true;
        }
        else if (c == 0x14)
            inCode = false;
        else if (c == 0x15)
        {
            fieldDepth = fieldDepth > 0 ? fieldDepth - 1 : 0;
            inCode = false;
        }
        else if (!(fieldDepth > 0 && inCode) && c != 0x07)
            out += c == '\r' ? '\n' : c;
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

inline TableTexts ReadTableTexts(IDispatch* table)
{
    using namespace word::dispid;
    TableTexts texts;
    CComPtr<IDispatch> rows = wordcall::Object(table, TableRows);
    const long count = wordcall::Long(rows, RowsCount);
    for (long r = 1; r <= count; ++r)
    {
        CComPtr<IDispatch> cells = wordcall::Object(wordcall::Object(rows, RowsItem, {wordcall::Arg(r)}), RowCells);
        std::vector<std::string> row;
        const long cellCount = wordcall::Long(cells, CellsCount);
        for (long c = 1; c <= cellCount; ++c)
            row.push_back(VisibleCellText(wordcall::Text(
                wordcall::Object(wordcall::Object(cells, CellsItem, {wordcall::Arg(c)}), CellRange), RangeText)));
        texts.push_back(row);
    }
    return texts;
}

inline CComPtr<IDispatch> TableCellRange(IDispatch* table, long row, long column)
{
    using namespace word::dispid;
    return wordcall::Object(wordcall::Object(table, TableCell, {wordcall::Arg(row), wordcall::Arg(column)}),
                            CellRange);
}

inline void SetTableCellText(IDispatch* table, long row, long column, const char* text)
{
    wordcall::Put(TableCellRange(table, row, column), word::dispid::RangeText, wordcall::Arg(text));
}

inline long TableUndoEntries(IDispatch* table)
{
    return word::UndoEntryCount(wordcall::Object(table, word::dispid::TableParent));
}
} // namespace quarnet::test
