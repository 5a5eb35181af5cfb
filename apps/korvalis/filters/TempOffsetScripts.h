#pragma once
// The one-line scripts a temperature-offset filter may take its offset from, each kind recognised
// by its first word:
//   table [linear] area|point|line <n> min|max|avr|avg|val <value>:<offset> <value>:<offset>...
//   reference area|point|line <n> min|max|avr|avg|val <temperature>
// A script is compiled into a calculator by the parser of its kind. Letter case does not matter.

#include "basalt/RefCount.h"
#include "korvalis/filters/TempOffsetCalculator.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CThermo;
class FilterOutsideAccess;

// Longest script the parsers look at; longer ones are syntax errors (see TempOffsetScripts.cpp).
constexpr int kMaxOffsetScriptLength = 4096;

class TempOffsetScriptParser : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    ~TempOffsetScriptParser() override = default;
    // The first word of the scripts this parser reads, in lower case.
    virtual void GetBeginWord(CString& word) const = 0;
    // Whether the script may only serve as a document's main offset.
    virtual bool IsMainOffsetOnly() const = 0;
    // Compiles the script. On success calculator is set; on failure it is null and, when error is
    // given, the message is written into it. Without access the measurement is not checked.
    virtual void Parse(CRefcountPtr<TempOffsetCalculator>& calculator, const CString& script,
                       FilterOutsideAccess* access, CString* error) const = 0;
};

class TempOffsetScriptParserTable : public TempOffsetScriptParser
{
public:
    void GetBeginWord(CString& word) const override { word = "table"; }
    bool IsMainOffsetOnly() const override { return false; }
    void Parse(CRefcountPtr<TempOffsetCalculator>& calculator, const CString& script, FilterOutsideAccess* access,
               CString* error) const override;
};

class TempOffsetScriptParserReference : public TempOffsetScriptParser
{
public:
    void GetBeginWord(CString& word) const override { word = "reference"; }
    bool IsMainOffsetOnly() const override { return true; }
    void Parse(CRefcountPtr<TempOffsetCalculator>& calculator, const CString& script, FilterOutsideAccess* access,
               CString* error) const override;
};

// The registered parsers, made on first use and kept to the end of the process: table, reference.
const std::vector<CRefcountPtr<TempOffsetScriptParser>>& TempOffsetScriptParsers();

// The parser whose begin word is the script's first word in lower case, or null.
TempOffsetScriptParser* FindScriptParser(const CString& script);
// The dialog's check of a script: a known kind, allowed where it is used (mainOffset: the
// document's main offset), and compiling against the access (may be null). error receives the
// message; it may be set also when the script is accepted.
bool ValidateOffsetScript(const CString& script, bool mainOffset, FilterOutsideAccess* access, CString& error);
// Whether the image format applies the intensity offset that a reference script asks for (the
// first flag word's reference-correction bit). A reference script on an image without it is
// refused when it is entered and, when it comes stored, neither derives an offset nor is reported
// as applied.
bool SupportsReferenceCorrection(const CThermo* thermo);
// The calculator of a stored script, compiled without access; null when no parser takes it or it
// does not compile.
CRefcountPtr<TempOffsetCalculator> CreateTempOffsetCalculator(const CString& script);
// The text up to the first space, line feed, carriage return or tab (the whole text without one).
CString FirstWord(const CString& text);
} // namespace quarnet
