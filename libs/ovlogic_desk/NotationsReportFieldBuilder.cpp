/*
 * Turns notation items into report data in three forms: a group of fields for the scheme, values
 * under an image number, and table rows. Scheme and values are tied together only by FieldId, so
 * both must take their ids from it.
 */
#include "ovlogic_desk/NotationsReportFieldBuilder.h"

#include "ovlogic/NotationConverter.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportFieldValues.h"

namespace quarnet
{
// The name goes in unchanged: "Site" gives "NTN_Site", and two items of the same name share one
// id.
CString CNotationsReportFieldBuilder::FieldId(const CString& itemName)
{
    return "NTN_" + itemName;
}

void CNotationsReportFieldBuilder::CreateFieldScheme(const Notation::CNotationSchemaPersistent& notations,
                                                     CReportFieldScheme& scheme)
{
    CRefcountPtr<CReportFieldGroup> group = new CReportFieldGroup("Notations", CString());
    for (const auto& item : notations.GetItems())
    {
        CRefcountPtr<CReportFieldTraits> field =
            new CReportFieldTraits(FieldId(item.name), e_ReportFieldIndexImage, "Notation", item.name, CString(),
                                   item.name, "Notation \"" + item.name + "\" of the image.", item.value, 2.0);
        group->AppendField(field);
    }
    // The group is appended even when there are no items, and then has no fields.
    scheme.AppendGroup(group);
}

void CNotationsReportFieldBuilder::CompileFieldValues(int imageNumber,
                                                      const Notation::CNotationSchemaPersistent& notations,
                                                      CReportFieldValueCollection& values)
{
    // Nothing here compares the items with a scheme: one that CreateFieldScheme was not given
    // still gets its value added.
    for (const auto& item : notations.GetItems())
        values.AddFieldValue(imageNumber, FieldId(item.name), 0, item.name, item.value);
}

void CNotationsReportFieldBuilder::CompileNotationsTableData(int imageNumber,
                                                             const Notation::CNotationSchemaPersistent& notations,
                                                             CNotationsTableData& table)
{
    // Rows carry the plain item name, not the prefixed field id.
    for (const auto& item : notations.GetItems())
        table.Add(imageNumber, item.name, item.value);
}
} // namespace quarnet
