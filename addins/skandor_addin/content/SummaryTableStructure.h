#pragma once
// What a summary table shows: its columns, each a report field (or the row number or the page
// number) taken from the first or the last image of every report frame, with its header text,
// sample value and width. The structure travels inside the table as an ADDIN record.

#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "skandor_logic/ReportFieldNameBuilder.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CReportFieldTraits;

class CSummaryTableColumn : public IRefCounterT<CRefCountMultiThreadModel>, public IPersistentStaticImpl<IPersistent>
{
public:
    static constexpr const char* kPersistId = "summary_table_column";
    // The two columns that show no report field.
    static constexpr const char* kNumberFieldId = "_SUMMARYTABLE_NUMBER";
    static constexpr const char* kPageNumberFieldId = "_SUMMARYTABLE_PAGE_NUMBER";
    // Which image of a frame the values come from.
    static constexpr int kFirstImage = 0;
    static constexpr int kLastImage = -1;

    CSummaryTableColumn();
    // A column for the field the user picked.
    explicit CSummaryTableColumn(const CReportFieldTraits& field);
    CSummaryTableColumn(const CSummaryTableColumn& other);
    CSummaryTableColumn& operator=(const CSummaryTableColumn& other);

    int GetImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }
    const CString& GetFieldId() const { return m_fieldId; }
    void SetFieldId(const CString& id) { m_fieldId = id; }
    const CReportFieldIndex& GetFieldIndex() const { return m_fieldIndex; }
    void SetFieldIndex(const CReportFieldIndex& index) { m_fieldIndex = index; }
    const CString& GetCaptionPrefix() const { return m_captionPrefix; }
    void SetCaptionPrefix(const CString& text) { m_captionPrefix = text; }
    const CString& GetCaption() const { return m_caption; }
    void SetCaption(const CString& text) { m_caption = text; }
    const CString& GetSampleValue() const { return m_sampleValue; }
    void SetSampleValue(const CString& text) { m_sampleValue = text; }
    // Centimetres; 0 for an automatic width.
    double GetPreferredWidth() const { return m_preferredWidth; }
    void SetPreferredWidth(double width) { m_preferredWidth = width; }
    // Whether the field's values depend on the image (so First or Last can be chosen).
    bool NeedsImageIndex() const { return m_needsImageIndex; }
    void SetNeedsImageIndex(bool needs) { m_needsImageIndex = needs; }

    // The header text: prefix, index text and caption, separated by blanks.
    CString GetFullCaption() const;

    CString GetPersistID() const override { return kPersistId; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // Back to the defaults, then the record's value.
    void Load(IIStream* stream) override;

private:
    void Reset();

    int m_imageIndex = kFirstImage;
    CString m_fieldId;
    CReportFieldIndex m_fieldIndex;
    CString m_captionPrefix;
    CString m_caption;
    CString m_sampleValue;
    double m_preferredWidth = 0;
    bool m_needsImageIndex = true;
};

class CSummaryTableStructure : public IRefCounterT<CRefCountMultiThreadModel>, public IPersistentStaticImpl<IPersistent>
{
public:
    static constexpr const char* kPersistId = "summary_table_structure";

    CSummaryTableStructure() = default;

    // A new structure with its own copy of every column.
    CRefcountPtr<CSummaryTableStructure> Clone() const;
    // The row number, then the page number.
    static CRefcountPtr<CSummaryTableStructure> CreateDefault();

    size_t GetColumnCount() const { return m_columns.size(); }
    // The caller keeps index below the count.
    CSummaryTableColumn* GetColumn(size_t index) const { return m_columns[index]; }
    const std::vector<CRefcountPtr<CSummaryTableColumn>>& GetColumns() const { return m_columns; }

    // Before index; at the end for an index at or past the count. A null column is not inserted.
    void InsertColumn(size_t index, CSummaryTableColumn* column);
    // Nothing for an index past the end.
    void RemoveColumn(size_t index);
    // Takes the column out at from and inserts it at to, counted without it. Nothing when either
    // index is out of range.
    void MoveColumn(size_t from, size_t to);
    // The first column showing the same field (id without regard to case, same index value) from
    // the same image; -1 when there is none.
    int FindColumn(const CSummaryTableColumn& column) const;

    CString GetPersistID() const override { return kPersistId; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // Empties the list, then reads the record's value.
    void Load(IIStream* stream) override;

private:
    std::vector<CRefcountPtr<CSummaryTableColumn>> m_columns;
};
} // namespace quarnet
