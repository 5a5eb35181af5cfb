#pragma once
// Report fields of an image's notations: one field per notation item (id "NTN_" and the item's
// name), its value per image, and one notations table row per item.

#include "win/String.h"

namespace quarnet
{
class CNotationsTableData;
class CReportFieldScheme;
class CReportFieldValueCollection;
namespace Notation
{
class CNotationSchemaPersistent;
}

class CNotationsReportFieldBuilder
{
public:
    // The field id of a notation item.
    static CString FieldId(const CString& itemName);
    // Appends a "Notations" group with a field per item to the scheme; the item's value is the
    // field's sample.
    static void CreateFieldScheme(const Notation::CNotationSchemaPersistent& notations, CReportFieldScheme& scheme);
    // The value of every item under the image number, captioned with the item's name.
    static void CompileFieldValues(int imageNumber, const Notation::CNotationSchemaPersistent& notations,
                                   CReportFieldValueCollection& values);
    // A row (name, value) per item under the image number.
    static void CompileNotationsTableData(int imageNumber, const Notation::CNotationSchemaPersistent& notations,
                                          CNotationsTableData& table);
};
} // namespace quarnet
