#pragma once
// The fields a report template may hold: traits of one field, groups of fields (a tree), and the
// scheme that lists the groups and the suggested rows of the image and analysis information
// tables. Schemes cross process boundaries as the key/value text form of record streams.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class IIStream;
class IOStream;

// What the object index of a field's values counts.
enum e_ReportFieldIndexType
{
    e_ReportFieldIndexImage = 0,       // image-wide field, index 0
    e_ReportFieldIndexObject = 1,      // lines, areas and object pairs
    e_ReportFieldIndexSpot = 2,        // spots
    e_ReportFieldIndexExtremeSpot = 3, // hot and cold spots
};

class CReportFieldTraits : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CReportFieldTraits(const CString& id, e_ReportFieldIndexType indexType, const CString& objectTag,
                       const CString& valueTag, const CString& captionPrefix, const CString& caption,
                       const CString& description, const CString& sample, double preferredWidth);

    const CString& GetId() const { return m_id; }
    e_ReportFieldIndexType GetIndexType() const { return m_indexType; }
    const CString& GetObjectTag() const { return m_objectTag; }
    const CString& GetValueTag() const { return m_valueTag; }
    const CString& GetCaptionPrefix() const { return m_captionPrefix; }
    const CString& GetCaption() const { return m_caption; }
    const CString& GetDescription() const { return m_description; }
    const CString& GetSampleValue() const { return m_sample; }
    double GetPreferredWidth() const { return m_width; }
    // Whether the field's values belong to one infrared image of a frame (most do), rather than to
    // the whole frame (formulas, document-wide values): only then can the user pick the image.
    bool NeedsIrIndex() const { return m_needsIrIndex; }
    void SetNeedsIrIndex(bool needs) { m_needsIrIndex = needs; }
    // The caption prefix, a blank and the caption; the caption alone without a prefix.
    CString GetLongCaption() const;

    void Save(IOStream* stream) const;
    // Reads the composite of one field (the stream stands inside it); throws on malformed input.
    static CRefcountPtr<CReportFieldTraits> Load(IIStream* stream);

private:
    CString m_id;
    e_ReportFieldIndexType m_indexType;
    CString m_objectTag;
    CString m_valueTag;
    CString m_captionPrefix;
    CString m_caption;
    CString m_description;
    CString m_sample;
    double m_width;
    bool m_needsIrIndex = true;
};

class CReportFieldGroup : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CReportFieldGroup(const CString& caption, const CString& text);

    const CString& GetCaption() const { return m_caption; }
    const CString& GetText() const { return m_text; }
    void AppendSubgroup(CReportFieldGroup* group);
    void AppendField(CReportFieldTraits* field);
    const std::vector<CRefcountPtr<CReportFieldGroup>>& GetSubgroups() const { return m_subgroups; }
    const std::vector<CRefcountPtr<CReportFieldTraits>>& GetFields() const { return m_fields; }
    // The field of that id in this group or its subgroups, or null.
    CReportFieldTraits* FindField(const CString& id) const;

    void Save(IOStream* stream) const;
    // depth counts the groups around this one; a text nested deeper than a scheme ever is refused.
    static CRefcountPtr<CReportFieldGroup> Load(IIStream* stream, int depth);

private:
    CString m_caption;
    CString m_text;
    std::vector<CRefcountPtr<CReportFieldGroup>> m_subgroups;
    std::vector<CRefcountPtr<CReportFieldTraits>> m_fields;
};

class CReportFieldScheme;
CRefcountPtr<CReportFieldScheme> UnionSchemes(const CReportFieldScheme* first, const CReportFieldScheme* second);

class CReportFieldScheme : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    void AppendGroup(CReportFieldGroup* group);
    // The suggested rows of the image and the analysis information tables, by field id.
    void AppendImageInfoField(CReportFieldTraits* field);
    void AppendAnalysisInfoField(CReportFieldTraits* field);

    const std::vector<CRefcountPtr<CReportFieldGroup>>& GetGroups() const { return m_groups; }
    const std::vector<CString>& GetImageInfoFields() const { return m_imageInfo; }
    const std::vector<CString>& GetAnalysisInfoFields() const { return m_analysisInfo; }
    bool IsEmpty() const { return m_groups.empty() && m_imageInfo.empty() && m_analysisInfo.empty(); }
    // The field of that id in any group, or null.
    CReportFieldTraits* FindField(const CString& id) const;
    // As FindField; false (out unchanged) when there is none.
    bool FindFieldById(const CString& id, CRefcountPtr<CReportFieldTraits>& out) const;
    // The first field in the order a field tree shows them (a group's fields before its
    // subgroups', groups in order), or null for a scheme without fields.
    CReportFieldTraits* GetFirstField() const;

    // The record "field_scheme" and its contents.
    void Save(IOStream* stream) const;
    // Replaces the contents with what the stream holds; throws on malformed input and leaves the
    // scheme unchanged then.
    void Load(IIStream* stream);
    // As Load, with the stream standing at the value of the record "field_scheme" (its name read).
    void LoadValue(IIStream* stream);
    static constexpr const char* kRecordName = "field_scheme";

    // The scheme as text, and back: false (scheme unchanged) for a text that is not a scheme.
    CString ToText() const;
    bool FromText(const CString& text);

private:
    friend CRefcountPtr<CReportFieldScheme> UnionSchemes(const CReportFieldScheme*, const CReportFieldScheme*);
    std::vector<CRefcountPtr<CReportFieldGroup>> m_groups;
    std::vector<CString> m_imageInfo;
    std::vector<CString> m_analysisInfo;
};

// A scheme holding the groups of both (first's, then second's) and the table rows of both without
// repeats; either may be null.
CRefcountPtr<CReportFieldScheme> UnionSchemes(const CReportFieldScheme* first, const CReportFieldScheme* second);
} // namespace quarnet
