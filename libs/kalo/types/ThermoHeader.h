#pragma once
// The common header records: the radiometric and display parameters of a thermogram as named
// records of a document stream. Temperatures are stored in Kelvin whatever the current unit.

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{

class CThermo;
class IIStream;
class IOStream;

// Writes the records into the current composite of the stream; the short form stops after
// "datetime".
void SaveThermoHeader(const CThermo* thermo, IOStream* out, BOOL shortForm);
// Reads the value of the record key into the thermogram and answers TRUE when key is one of the
// header records; FALSE (the value left unread, for the caller to skip) otherwise.
BOOL LoadThermoHeaderValue(CThermo* thermo, IIStream* in, const CString& key);
// Reads a double stored in Kelvin and answers it in the current temperature unit.
double ReadKelvin(IIStream* in);

} // namespace quarnet
