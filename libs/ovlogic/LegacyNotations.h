#pragma once
// The notations of an infrared image: named fields with values and a free text. A notation set
// (a template in the briefcase) is one of these; an image's own notations are kept as the
// differences from the set that applies to it, so the set's later edits still reach the image.

#include "win/String.h"

#include <vector>

namespace quarnet
{
class IIStream;
class IOStream;

class CLegacyNotations
{
public:
    // How an editor presents the notations.
    enum EMode
    {
        modeNormal = 0,
        modeInherited = 1, // values of the set: shown, not edited
        modeEdited = 3,    // the image's own values: edited
        modePreview = 4    // shown only
    };

    struct Field
    {
        CString name;
        CString value;
    };

    // The flags are accepted for the callers that pass them; 0 makes empty notations.
    explicit CLegacyNotations(int flags = 0);

    int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
    const Field& GetField(int index) const { return m_fields[static_cast<size_t>(index)]; }
    // The index of the field of that name (case-sensitive), -1 when there is none.
    int FindField(const CString& name) const;
    // The field's value; empty without such a field.
    CString GetFieldValue(const CString& name) const;
    // Sets a field's value, appending the field when it is new; marks the notations changed when
    // the value differs.
    void SetFieldValue(const CString& name, const CString& value);
    void RemoveField(const CString& name);

    // The free text.
    const CString& GetValue() const { return m_value; }
    void SetValue(const CString& value);
    bool IsValueReadOnly() const { return m_valueReadOnly; }
    void SetValueReadOnly(bool on) { m_valueReadOnly = on; }

    // Notations of one image over a set: a field without its own value shows the set's.
    bool IsOverTemplate() const { return m_overTemplate; }
    void SetOverTemplate(bool on) { m_overTemplate = on; }

    int GetMode() const { return m_mode; }
    // The mode of the notations and of every field; the flags are accepted and ignored.
    void SetModeRecursive(int flags, int mode);

    // Whether an edit changed the notations since the mark was last cleared.
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool on) { m_changed = on; }

    // No field holds a value and the free text is empty.
    bool IsEmpty() const;

    // Drops every field whose value equals the base's value of that field, and the free text when
    // it equals the base's: what is left is what these notations add to the base.
    void Subtract(const CLegacyNotations& base, int flags, int options);

    // The notations as a composite value of records ("text", "read_only", "field" with "name" and
    // "value"). Load reads the value of a record whose name the caller has read; unknown records
    // are skipped, a malformed stream throws the stream's format error and leaves these notations
    // unchanged.
    void Save(IOStream* stream) const;
    void Load(IIStream* stream);

    // A notation set file: the record "ovnotations" holding the notations. FALSE (notations
    // unchanged) when the file cannot be read or is not a notation set.
    BOOL LoadFile(const CString& path);
    // Written through a temporary sibling, so a failed write keeps the old file.
    BOOL SaveFile(const CString& path) const;

private:
    std::vector<Field> m_fields;
    CString m_value;
    bool m_valueReadOnly = false;
    bool m_overTemplate = false;
    bool m_changed = false;
    int m_mode = modeNormal;
};
} // namespace quarnet
