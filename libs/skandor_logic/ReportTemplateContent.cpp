/*
 * Takes stock of what a report template holds, so that two states of it can be compared, and edits
 * its package in place. Of reads a package into a document and tallies controls by class and
 * add-in fields with and without data; Keeps then sets one such tally against an earlier one. The
 * remaining functions switch the main part between document and template and find, carry over or
 * replace the thumbnail. They find the main part and an existing thumbnail through the package's
 * own relationships, not by a fixed part name.
 */
#include "skandor_logic/ReportTemplateContent.h"

#include "word/Model.h"

#include <algorithm>

namespace quarnet
{
namespace
{
constexpr const char* kContentRelOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr const char* kContentRelThumbnail =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";
constexpr const char* kContentTypeDocument =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr const char* kContentTypeTemplate =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
constexpr int kContentAddinFieldType = 81;

void CountStoryContent(word::Document& document, const word::Story& story, ReportTemplateContent& content)
{
    for (const word::Unit& unit : story.units)
        if (unit.ch == word::kInline && unit.object)
            if (const auto* inlineInfo = document.ObjectAs<word::InlineInfo>(unit.object))
                if (inlineInfo->control)
                    ++content.controls[inlineInfo->control->classId];
    // A field without a separator has no result, so its code runs up to the end mark; begin + 1
    // steps over the begin mark.
    for (const word::FieldSpan& field : word::Document::Fields(story, 0, story.Length()))
    {
        const long codeEnd = field.separator >= 0 ? field.separator : field.end;
        if (word::FieldTypeFromCode(story.Text(field.begin + 1, codeEnd)) != kContentAddinFieldType)
            continue;
        // The field's data hangs on the unit of its begin mark. Object 0, an object of another
        // kind and empty data all count as a field without data.
        const uint32_t object = story.units[size_t(field.begin)].object;
        const auto* info = object ? document.ObjectAs<word::FieldInfo>(object) : nullptr;
        if (info && !info->data.empty())
            ++content.addinFieldsWithData;
        else
            ++content.addinFieldsWithoutData;
    }
}

std::string MainPartOf(const word::Package& package)
{
    for (const word::Relationship& rel : package.Relationships(""))
        if (!rel.external && rel.type == kContentRelOfficeDocument)
            return word::Package::ResolveTarget("", rel.target);
    return {};
}
} // namespace

ReportTemplateContent ReportTemplateContent::Of(const word::Package& package)
{
    std::unique_ptr<word::Document> document = word::ReadDocx(package.ToBytes());
    ReportTemplateContent content;
    CountStoryContent(*document, document->main, content);
    for (const auto& story : document->TextBoxStories())
        if (story)
            CountStoryContent(*document, *story, content);
    return content;
}

// Called on the later tally. Numbers may fall but no kind may vanish: three controls of a class
// before and one now passes, none now fails. Classes that are new are accepted.
bool ReportTemplateContent::Keeps(const ReportTemplateContent& before) const
{
    for (const auto& [classId, count] : before.controls)
    {
        const auto it = controls.find(classId);
        if (count > 0 && (it == controls.end() || it->second <= 0))
            return false;
    }
    if (before.addinFieldsWithData > 0 && addinFieldsWithData == 0)
        return false;
    // Fields without data may not grow in number, since a field that lost its data shows up here:
    // 1 before and 2 now fails even while other fields still have theirs.
    return addinFieldsWithoutData <= before.addinFieldsWithoutData;
}

// Changes only the content type; the part's bytes go back as they were. Throws PackageError when
// no internal relationship leads to a main part that is there.
void SetTemplateContentKind(word::Package& package, bool asTemplate)
{
    const std::string main = MainPartOf(package);
    if (main.empty() || !package.Has(main))
        throw word::PackageError("the package holds no document");
    std::string bytes = package.Get(main);
    package.Put(main, std::move(bytes), asTemplate ? kContentTypeTemplate : kContentTypeDocument);
}

// A relationship whose part is absent is passed over and the search goes on; empty when none leads
// to a part.
std::string FindThumbnailPart(const word::Package& package)
{
    for (const word::Relationship& rel : package.Relationships(""))
        if (!rel.external && rel.type == kContentRelThumbnail)
        {
            const std::string part = word::Package::ResolveTarget("", rel.target);
            if (package.Has(part))
                return part;
        }
    return {};
}

// A thumbnail already in the target wins, and a source without one changes nothing.
void CarryThumbnail(const word::Package& from, word::Package& to)
{
    if (!FindThumbnailPart(to).empty())
        return;
    const std::string part = FindThumbnailPart(from);
    if (part.empty())
        return;
    to.Put(part, from.Get(part), from.ContentType(part));
    std::vector<word::Relationship> rels = to.Relationships("");
    std::string id = "rIdThumbnail";
    // Relationship ids must be unique within their list: with "rIdThumbnail" taken,
    // "rIdThumbnail2" is tried next, then 3 and so on.
    for (int n = 2; std::any_of(rels.begin(), rels.end(), [&](const word::Relationship& r) { return r.id == id; }); ++n)
        id = "rIdThumbnail" + std::to_string(n);
    rels.push_back(word::Relationship{id, kContentRelThumbnail, part, false});
    to.SetRelationships("", rels);
}

void SetThumbnail(word::Package& package, const std::string& png)
{
    std::vector<word::Relationship> rels = package.Relationships("");
    // The old parts go before the new one is put: an old thumbnail may have the same part name,
    // and removing it afterwards would take the new picture away.
    for (const word::Relationship& rel : rels)
        if (!rel.external && rel.type == kContentRelThumbnail)
            package.Remove(word::Package::ResolveTarget("", rel.target));
    rels.erase(std::remove_if(rels.begin(), rels.end(),
                              [](const word::Relationship& r) { return r.type == kContentRelThumbnail; }),
               rels.end());
    package.Put("docProps/thumbnail.png", png, "image/png");
    rels.push_back(word::Relationship{"rIdThumbnail", kContentRelThumbnail, "docProps/thumbnail.png", false});
    package.SetRelationships("", rels);
}
} // namespace quarnet
