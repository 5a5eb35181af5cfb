#pragma once
// A persistent object as XML text and back, so that it can travel inside a document (the text of
// a field) and be read again later. The text holds the object's record under its persist id:
//
//   <skandor><record name="persist id"><composite>
//     <record name="precision"><int>1</int></record> ...
//   </composite></record></skandor>
//
// with the values <nothing/>, <bool>, <int>, <double> (shortest text that reads back the same),
// <string>, <binary> (hexadecimal) and <composite> (records nested).

#include "win/String.h"

namespace quarnet
{
class IPersistent;

class CXmlSerializer
{
public:
    // The object's record as XML text.
    static CString Serialize(const IPersistent& object);
    // Loads the object from text written by Serialize. False for text that is no such XML, for the
    // record of another class and for values that are malformed; the object may then hold what was
    // read before the fault.
    static bool Deserialize(const CString& xml, IPersistent& object);
};
} // namespace quarnet
