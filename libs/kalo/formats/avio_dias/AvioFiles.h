#pragma once
// What the Avio image and sequence readers share: the TIFF-like directory, numbers kept as text,
// the 640-byte camera information block of IRI files and TVS sequences, and the guard that keeps
// every failure of a type's operation inside the operation.

#include "kalo/types/KaloType.h"
#include "win/File.h"
#include "win/String.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quarnet
{

class CThermo;

struct AvioTiffEntry
{
    uint16_t tag = 0;
    uint16_t type = 0; // 2 ASCII, 3 16-bit, 4 32-bit
    uint32_t count = 0;
    uint32_t value = 0;
    // The value of a 16-bit entry stands in the first two bytes of its field.
    uint32_t Number(bool bigEndian) const;
};

// Reads the entry count and the entries from the file's current position. No entries when the
// file is shorter than 12 bytes per announced entry; a short read throws the archive exception.
std::vector<AvioTiffEntry> ReadAvioTiffDirectory(CFile& file, bool bigEndian);

// The number at the start of a text field of n characters (stops at the first character that
// does not belong to it); 0 when there is none. Independent of the user's locale.
double AvioNumberText(const uint8_t* field, size_t n);
int AvioIntegerText(const uint8_t* field, size_t n);
// A number as text with at most `digits` significant digits ("%g" style, "." as separator).
std::string AvioFormatNumber(double value, int digits);
// Writes the text and its NUL at block[at], cut at the end of the block.
void AvioPutText(uint8_t* block, size_t blockSize, size_t at, const std::string& text);

// The camera information block of IRI files and TVS sequences.
constexpr size_t kIriInfoSize = 640;
// Fills the thermogram from the block: ranges, emissivity (limited to 3 with the format flag of
// emissivities above 1, else to 1), reflected temperature, message, date, coefficients, display
// limits, serial, and the atmosphere defaults.
void FillFromIriInfoBlock(CThermo* thermo, const uint8_t* block);
// Builds the block of a thermogram (zeroed first).
void BuildIriInfoBlock(const CThermo* thermo, uint8_t* block);

// The display limits a thermogram's current range gives: rounded signals limited to 0..65535,
// 0xD000 and 0x1000 when both are the same value.
void AvioDisplayLimits(const CThermo* thermo, uint16_t* upper, uint16_t* lower);
// 0xFF00 / (upper - lower), integer division, low 16 bits.
uint16_t AvioDisplayQuotient(uint16_t upper, uint16_t lower);

// Opens the file for reading and writing, checks its header (the check leaves the file at the
// directory) and sets the value of the first entry with tag 278 and type 4 to 0, as long as the
// directory announces fewer than 100 entries. Every error is swallowed.
void ClearAvioTiffTag278(const CString& path, bool bigEndian, const std::function<bool(CFile&)>& checkHeader);

// The file error the loads report for a file that is not what its type reads (operating-system
// error 9 and the file's path).
[[noreturn]] void ThrowAvioFileError(const CString& path);

// Runs an operation of an image type; every failure becomes the type's last-error text and a
// result of FALSE, so nothing escapes the type's slot.
template <class F> BOOL RunAvioOperation(const CKaloType& type, F&& operation)
{
    try
    {
        return RunTypeOperation(type, operation);
    }
    catch (CException* e)
    {
        type.SetLastError(e);
        e->Delete();
    }
    catch (...)
    {
        type.SetLastError(CString("The operation failed."));
    }
    if (type.GetLastError().IsEmpty())
        type.SetLastError(CString("The operation failed."));
    return FALSE;
}

} // namespace quarnet
