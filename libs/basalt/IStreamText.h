#pragma once
// Reads the key/value text form (see StreamTextBase.h) from a file, read whole when the reader is
// made, or from a text held in memory. Malformed text throws CArchiveException (badIndex) naming
// the file or the text's source; the end of the input quietly ends the current level.

#include "basalt/StreamTextBase.h"

#include <string>
#include <vector>

namespace quarnet
{

class CIStreamText : public IIStream, public CStreamTextBase
{
public:
    // With a path the file is read at once (its file exceptions are thrown on); without one the
    // reader is empty until OpenFromString.
    explicit CIStreamText(const char* path = nullptr);

    // Reads the text instead; sourceName names where it came from in error reports.
    void OpenFromString(const CString& text, const CString& sourceName);

    CString GetPath() const override { return m_path; }

    int BeginRecordIn(CString& name) override;
    void SkipRecord() override;
    void BeginCompositeIn() override;
    void ReadValue(int& kind, const void*& data, int& length) override;
    void GetPosition(CRefcountPtr<IStreamPosition>& position) const override;
    void SetPosition(IStreamPosition* position) override;

private:
    void SkipBlanks();
    // The next character after white space; throws at the end of the input.
    char ReadChar();
    std::string_view ReadWord();
    void SetValue(const void* data, size_t length);

    CString m_path;
    std::string m_text;
    size_t m_pos = 0;
    std::vector<unsigned char> m_value;
    int m_length = 0;
};

} // namespace quarnet
