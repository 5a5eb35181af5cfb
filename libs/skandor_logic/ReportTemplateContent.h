#pragma once
// What of a report template's package the report add-in needs and another word processor may
// lose on saving it: the report pictures (controls, by class) and the report data (the ADDIN
// fields' stored data). Also the package's kind (document or template) and its thumbnail.

#include "word/Package.h"

#include <map>
#include <string>

namespace quarnet
{
struct ReportTemplateContent
{
    std::map<std::string, int> controls; // control class id to count
    int addinFieldsWithData = 0;
    int addinFieldsWithoutData = 0;

    // Throws word::PackageError for what is no document.
    static ReportTemplateContent Of(const word::Package& package);
    // Whether a saved copy still holds what the template held: a control of each class it had,
    // report data when it had some, and no more ADDIN fields that lost their data.
    bool Keeps(const ReportTemplateContent& before) const;
};

// The main part marked as a template (.dotx) or as a document (.docx).
void SetTemplateContentKind(word::Package& package, bool asTemplate);
// The thumbnail part of the package ("" when it has none).
std::string FindThumbnailPart(const word::Package& package);
// Gives the package the thumbnail of from, when it has none of its own.
void CarryThumbnail(const word::Package& from, word::Package& to);
// Puts a PNG thumbnail into the package (replacing one there).
void SetThumbnail(word::Package& package, const std::string& png);
} // namespace quarnet
