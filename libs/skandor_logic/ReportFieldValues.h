#pragma once
// The values of a report frame's fields: one entry per image, field and object, with the caption
// that names it in tables and the formatted value; and the rows of the notations table of each
// image. Both cross process boundaries as the key/value text form of record streams.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <map>
#include <vector>

namespace quarnet
{
class IIStream;
class IOStream;

class CReportFieldValue
{
public:
    CReportFieldValue() = default;
    CReportFieldValue(const CString& caption, const CString& value) : m_caption(caption), m_value(value) {}
    const CString& GetCaption() const { return m_caption; }
    const CString& GetValue() const { return m_value; }
    void SetValue(const CString& value) { m_value = value; }
    // The style the field's result is written with when the value has one: a word processor
    // colour (automatic by default) and bold or not.
    static constexpr int kAutomaticColor = -16777216;
    bool HasStyle() const { return m_hasStyle; }
    void SetHasStyle(bool hasStyle) { m_hasStyle = hasStyle; }
    int GetColor() const { return m_color; }
    void SetColor(int color) { m_color = color; }
    bool IsBold() const { return m_bold; }
    void SetBold(bool bold) { m_bold = bold; }
    bool operator==(const CReportFieldValue&) const = default;

private:
    CString m_caption;
    CString m_value;
    bool m_hasStyle = false;
    int m_color = kAutomaticColor;
    bool m_bold = false;
};

// One entry: the image's position in the frame, the field, the object of the field's kind.
class CReportFieldIndexedValue
{
public:
    CReportFieldIndexedValue(int imageNumber, const CString& fieldId, int objectIndex, const CReportFieldValue& value)
        : m_imageNumber(imageNumber), m_fieldId(fieldId), m_objectIndex(objectIndex), m_value(value)
    {
    }
    int GetImageNumber() const { return m_imageNumber; }
    const CString& GetFieldId() const { return m_fieldId; }
    int GetObjectIndex() const { return m_objectIndex; }
    const CReportFieldValue& GetValue() const { return m_value; }
    bool operator==(const CReportFieldIndexedValue&) const = default;

private:
    int m_imageNumber;
    CString m_fieldId;
    int m_objectIndex;
    CReportFieldValue m_value;
};

class CReportFieldValueCollection : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    void AddFieldValue(int imageNumber, const CString& fieldId, int objectIndex, const CString& caption,
                       const CString& value);
    void AddFieldValue(int imageNumber, const CString& fieldId, int objectIndex, const CReportFieldValue& value);
    // Appends every entry of the other collection.
    void AddFieldValues(const CReportFieldValueCollection& other);

    const std::vector<CReportFieldIndexedValue>& GetValues() const { return m_values; }
    // The first entry of that image, field and object, or null.
    const CReportFieldIndexedValue* Find(int imageNumber, const CString& fieldId, int objectIndex) const;
    // The entries of a field for an image, in the order they were added.
    std::vector<CReportFieldIndexedValue> FindAll(int imageNumber, const CString& fieldId) const;

    // Lookups of report fields. An entry of image -1 belongs to the whole frame (a formula result)
    // and answers for every image; asking for image -1 accepts the entries of every image.
    // The first matching entry's value; false (value unchanged) when none matches.
    bool FindFieldValue(int imageNumber, const CString& fieldId, int objectIndex, CReportFieldValue& value) const;
    // Every matching entry of the field in order (the list is replaced); false when none matches.
    bool FindFieldValues(int imageNumber, const CString& fieldId, std::vector<CReportFieldIndexedValue>& values) const;
    // A new collection of the entries of one image (every entry for -1), renumbered to target
    // (numbers kept for -1). Frame-wide entries belong to no single image and are left out unless
    // every entry is asked for.
    CRefcountPtr<CReportFieldValueCollection> Filter(int imageNumber, int target) const;
    // Appends the other's entries renumbered to imageNumber (numbers kept for -1); frame-wide
    // entries stay frame-wide and are not added again when the collection has that field already.
    void Merge(const CReportFieldValueCollection* other, int imageNumber);

    void Save(IOStream* stream) const;
    // Throws on malformed input and leaves the collection unchanged then.
    void Load(IIStream* stream);
    CString ToText() const;
    bool FromText(const CString& text);

private:
    std::vector<CReportFieldIndexedValue> m_values;
};

// The notations rows (name, value) of one image; a notation with several values holds them in its
// value separated by line feeds. The comment lines of the image follow their caption.
struct NotationsTableOneImageData
{
    std::vector<std::pair<CString, CString>> rows;
    CString commentsCaption;
    std::vector<CString> comments;
};

class CNotationsTableData : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    void Add(int imageNumber, const CString& name, const CString& value);
    // A notation with several values (joined by line feeds).
    void Add(int imageNumber, const CString& name, const std::vector<CString>& values);
    void SetComments(int imageNumber, const CString& caption, const std::vector<CString>& lines);
    // Whether anything (a row or comments) was given for the image.
    bool HasImageData(int imageNumber) const { return m_images.count(imageNumber) != 0; }
    // The rows of the image; empty for an image without rows.
    NotationsTableOneImageData GetImageData(int imageNumber) const;
    const std::map<int, NotationsTableOneImageData>& GetAll() const { return m_images; }
    // A new set of the rows of one image (every image for -1), moved to image target (kept for -1).
    CRefcountPtr<CNotationsTableData> Filter(int imageNumber, int target) const;

    void Save(IOStream* stream) const;
    void Load(IIStream* stream);
    CString ToText() const;
    bool FromText(const CString& text);

private:
    std::map<int, NotationsTableOneImageData> m_images;
};
} // namespace quarnet
