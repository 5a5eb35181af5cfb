#pragma once
// The add-in's records inside a document: each is the XML text of a persistent object, kept in the
// Data of an ADDIN field (which shows nothing) whose code names the record: ADDIN %NAME%. Names
// compare without regard to case. Failed calls of the word processor raise COM errors; nothing
// here catches them.

#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "win/String.h"

namespace quarnet
{
class IPersistent;

namespace AddinFieldStorage
{
constexpr long kAddinFieldType = 81;

// The record name of a field code: the text between its first two percent signs; empty when the
// code has fewer than two.
CString RecordNameOfCode(const CString& code);

bool IsNamedAddinField(IDispatch* field, const CString& name);
// The first field of the range with that record name; false (field left alone) when none.
bool FindAddinField(IDispatch* range, const CString& name, CComPtr<IDispatch>& field);
// As FindAddinField, and the record read into object. A record that is no record of the object's
// class leaves the object as the serializer left it; the answer is still whether the field was
// found.
bool FindAndReadAddinField(IDispatch* range, const CString& name, CComPtr<IDispatch>& field, IPersistent& object);
bool ReadAddinField(IDispatch* range, const CString& name, IPersistent& object);
// A new record at the range (the range is not searched for old ones).
void AddAddinField(IDispatch* range, const CString& name, const IPersistent& object);
void DeleteAddinFields(IDispatch* range, const CString& name);

void DeleteTableAddinFields(IDispatch* table, const CString& name);
// Whether the table is one of the add-in's tables of that record name: it holds no nested table
// and one of its cells holds the record.
bool IsTableOfRecord(IDispatch* table, const CString& name);
// The record of a table and the 0-based row of the cell that holds it.
bool ReadTableAddinField(IDispatch* table, const CString& name, IPersistent& object, long& row);
// Replaces every record of that name in the table by one at the start of the first cell of the
// 0-based row.
void WriteTableAddinField(IDispatch* table, const CString& name, const IPersistent& object, long row);
} // namespace AddinFieldStorage
} // namespace quarnet
