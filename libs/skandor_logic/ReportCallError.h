#pragma once
// The error of a failed report call as the host shows it: the COM error's text, then the
// description of its error object. Every layer the error passes names its own call in front of
// what it received, "IReportFileCreator::AddFrame failed: Sections.Item: ...", so that the message
// says which operation of the report server failed and which word processor member under it.

#include "com/ComError.h"

namespace quarnet
{
// The description with the call in front (once: a description that already begins with the call
// is kept as it is).
CString DescribeCallError(const _com_error& error, const char* call);
// Puts the error, described with the call, into the thread's error object and answers its result:
// what an automation object returns for a failed call.
HRESULT ReportCallError(const _com_error& error, const char* call);
// Answers a text out-parameter with a copy of the text: E_OUTOFMEMORY when none could be made.
HRESULT PutText(const CString& text, BSTR* out);
// Raises the error again, described with the call.
[[noreturn]] void RaiseCallError(const _com_error& error, const char* call);
} // namespace quarnet
