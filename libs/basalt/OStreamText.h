#pragma once
// Writes the key/value text form (see StreamTextBase.h), one record per line, composites
// indented by tabs. With a path the text is written to that file when the stream is closed (or
// destroyed): the old file is replaced only once the new one was written whole.

#include "basalt/StreamTextBase.h"

#include <string>

namespace quarnet
{

class COStreamText : public IOStream, public CStreamTextBase
{
public:
    // Without a path the text is only kept (GetString).
    explicit COStreamText(const char* path = nullptr);
    // Writes the file when Close was not called; a failure can no longer be reported then, so
    // writers that must know call Close.
    ~COStreamText() override;
    COStreamText(const COStreamText&) = delete;
    COStreamText& operator=(const COStreamText&) = delete;

    // Writes the file now; file exceptions are thrown on and the old file stays as it was.
    void Close();

    CString GetString() const { return CString(m_text); }
    CString GetPath() const override { return m_path; }

    void BeginRecordOut(const char* name) override;
    void BeginCompositeOut() override;
    void EndCompositeOut() override;
    void WriteValue(int kind, const void* data, int length, int packHint) override;

private:
    void Indent();

    CString m_path;
    std::string m_text;
    int m_level = 0;
    bool m_lineOpen = false;
    bool m_closed = false;
};

} // namespace quarnet
