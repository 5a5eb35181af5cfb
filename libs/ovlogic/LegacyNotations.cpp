/*
 * Keeps named fields and a free text in memory, and writes and reads them as nested text records.
 * The editing methods find a field by its name through FindField and raise m_changed only when
 * something really differs. Save and Load handle the composite value alone, while SaveFile and
 * LoadFile wrap it in the outer record and turn stream exceptions into FALSE. Load replaces the
 * fields, the text and the read-only mark together at its end, which is what lets LoadFile fail
 * without side effects.
 */
#include "ovlogic/LegacyNotations.h"

#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "win/Exception.h"

#include <algorithm>

namespace quarnet
{
namespace
{
constexpr const char* kFileRecord = "ovnotations";
} // namespace

CLegacyNotations::CLegacyNotations(int /*flags*/) {}

int CLegacyNotations::FindField(const CString& name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == name)
            return static_cast<int>(i);
    return -1;
}

CString CLegacyNotations::GetFieldValue(const CString& name) const
{
    const int i = FindField(name);
    return i < 0 ? CString() : m_fields[static_cast<size_t>(i)].value;
}

void CLegacyNotations::SetFieldValue(const CString& name, const CString& value)
{
    const int i = FindField(name);
    if (i < 0)
    {
        m_fields.push_back({name, value});
        // A new field counts as a change even with an empty value, although IsEmpty may still be
        // true afterwards.
        m_changed = true;
    }
    else if (m_fields[static_cast<size_t>(i)].value != value)
    {
        m_fields[static_cast<size_t>(i)].value = value;
        m_changed = true;
    }
}

void CLegacyNotations::RemoveField(const CString& name)
{
    const int i = FindField(name);
    if (i < 0)
        return;
    // Later fields move down by one, so an index taken from FindField before this call may name
    // another field or none.
    m_fields.erase(m_fields.begin() + i);
    m_changed = true;
}

void CLegacyNotations::SetValue(const CString& value)
{
    if (m_value == value)
        return;
    m_value = value;
    m_changed = true;
}

void CLegacyNotations::SetModeRecursive(int /*flags*/, int mode)
{
    // Fields hold no mode of their own, so this one value covers them all.
    m_mode = mode;
}

bool CLegacyNotations::IsEmpty() const
{
    // Names alone do not count: a field "Room" with an empty value still leaves the notations
    // empty, and so does the read-only mark.
    return m_value.IsEmpty() &&
           std::all_of(m_fields.begin(), m_fields.end(), [](const Field& f) { return f.value.IsEmpty(); });
}

void CLegacyNotations::Subtract(const CLegacyNotations& base, int /*flags*/, int /*options*/)
{
    // With a base of Site=A and Room=1, own fields Site=A and Room=2 leave just Room=2. An own
    // empty value stays where the base holds a value, and so does a field the base lacks.
    // m_changed is not touched.
    std::erase_if(m_fields,
                  [&base](const Field& f)
                  {
                      const int i = base.FindField(f.name);
                      return i >= 0 && base.GetField(i).value == f.value;
                  });
    if (m_value == base.m_value)
        m_value.Empty();
}

void CLegacyNotations::Save(IOStream* stream) const
{
    stream->BeginCompositeOut();
    if (!m_value.IsEmpty())
    {
        stream->BeginRecordOut("text");
        stream->WriteStr(m_value);
    }
    // Written only when set; Load starts from false, so a missing record reads back as not
    // read-only.
    if (m_valueReadOnly)
    {
        stream->BeginRecordOut("read_only");
        stream->WriteBool(1);
    }
    for (const Field& f : m_fields)
    {
        stream->BeginRecordOut("field");
        stream->BeginCompositeOut();
        stream->BeginRecordOut("name");
        stream->WriteStr(f.name);
        stream->BeginRecordOut("value");
        stream->WriteStr(f.value);
        stream->EndCompositeOut();
    }
    stream->EndCompositeOut();
}

void CLegacyNotations::Load(IIStream* stream)
{
    // Read into a scratch object so a malformed stream leaves these notations as they were.
    CLegacyNotations read;
    stream->BeginCompositeIn();
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "text")
            read.m_value = stream->ReadStr();
        else if (name == "read_only")
            read.m_valueReadOnly = stream->ReadBool() != 0;
        else if (name == "field")
        {
            stream->BeginCompositeIn();
            Field field;
            bool named = false;
            CString inner;
            while (stream->BeginRecordIn(inner))
            {
                if (inner == "name")
                {
                    field.name = stream->ReadStr();
                    named = true;
                }
                else if (inner == "value")
                    field.value = stream->ReadStr();
                else
                    stream->SkipRecord();
            }
            // A field without a name cannot be addressed; a repeated name keeps its last value.
            if (named && !field.name.IsEmpty())
            {
                // Room=1 followed by Room=2 gives one field, Room=2, at the place of the first, so
                // names stay unique as in SetFieldValue.
                const int i = read.FindField(field.name);
                if (i < 0)
                    read.m_fields.push_back(field);
                else
                    read.m_fields[static_cast<size_t>(i)].value = field.value;
            }
        }
        else
            stream->SkipRecord();
    }
    // Reached only when the whole value was read without an exception. The mode, the template mark
    // and m_changed keep what they had, so a caller that wants a clean change mark clears it.
    m_fields = std::move(read.m_fields);
    m_value = read.m_value;
    m_valueReadOnly = read.m_valueReadOnly;
}

BOOL CLegacyNotations::LoadFile(const CString& path)
{
    try
    {
        CIStreamText stream(path);
        CString name;
        while (stream.BeginRecordIn(name))
        {
            if (name == kFileRecord)
            {
                // The first matching record decides; whatever follows it in the file is not looked
                // at.
                Load(&stream);
                return TRUE;
            }
            stream.SkipRecord();
        }
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return FALSE;
}

BOOL CLegacyNotations::SaveFile(const CString& path) const
{
    try
    {
        COStreamText stream(path);
        stream.BeginRecordOut(kFileRecord);
        Save(&stream);
        // Closed inside the try block, so an exception thrown while finishing the file also ends
        // in FALSE instead of TRUE.
        stream.Close();
        return TRUE;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return FALSE;
}
} // namespace quarnet
