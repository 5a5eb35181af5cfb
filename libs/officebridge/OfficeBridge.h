#pragma once
// Helpers over the word processor's automation objects (late bound, by dispatch id): finding and
// starting it, document properties, sections, tables and units. Failed calls raise COM errors
// (_com_error through the process's handler), as every late-bound call of the callers does,
// unless a helper says it answers otherwise.

#include "com/ComError.h"
#include "com/Dispatch.h"

namespace Word
{
// Nonzero when an installed word processor can take reports (version 12 or later).
int CheckWordVersion();
// Why CheckWordVersion answers 0 (empty when it does not).
CString GetWordVersionErrorString();
// The word processor's application; flags 1 takes the running one (there is one per process).
HRESULT CreateWordInstance(IDispatch** application, int flags);
// The major version of the application (16 for "16.0"); 0 when it cannot be told.
int GetWordVersion(IDispatch* application);

// Whether the rows of a table can be reached one by one (not when cells are merged vertically).
bool TestWordTablePerRowAccess(IDispatch* table);
// Adds rows at the table's end (shaped like the last row) or removes the last rows until it has
// count rows; the rows before row first (1-based; 0 for none) are never removed.
void SetWordTableRowCount(IDispatch* table, long count, long first);

// What QuickEnumWordTableCells does for each cell.
class IWordTableCellOperation
{
public:
    virtual ~IWordTableCellOperation() = default;
    // One cell of the range; false ends the walk.
    virtual bool OnCell(IDispatch* cell) = 0;
    // After the walk, whether it went through or was ended.
    virtual void AfterEnumEnd() {}
};
// Visits each cell of the range's tables once (a merged cell once), in reading order.
void QuickEnumWordTableCells(IDispatch* range, IWordTableCellOperation& operation);

// The members of a group shape, or null (no error) for a shape that is no group.
IDispatch* SafeGetGroupItems(IDispatch* shape);
// The floating shapes of a range or a selection, or null (no error) when it has none to give.
IDispatch* SafeGetShapeRange(IDispatch* rangeOrSelection);

// The handle of a window of the word processor (a Window, or a Document's window), usable as
// the owner of dialogs; null when there is none.
HWND FindWordWindowHandle(IDispatch* window);

// Units: the word processor measures in points.
float CentimeterToWordPixel(double centimeters);
int WordPixelToDevicePixel(float points, int dpi);

// Turns the application's screen updating off for the object's lifetime.
class CWordScreenUpdatingBlocker
{
public:
    explicit CWordScreenUpdatingBlocker(IDispatch* application);
    ~CWordScreenUpdatingBlocker();
    CWordScreenUpdatingBlocker(const CWordScreenUpdatingBlocker&) = delete;
    CWordScreenUpdatingBlocker& operator=(const CWordScreenUpdatingBlocker&) = delete;

private:
    IDispatch* application_;
    bool was_ = true;
};
} // namespace Word

namespace Office
{
// The custom property's value; false (no error) when the document has no property of the name.
bool GetDocumentProperty(IDispatch* document, const CString& name, VARIANT* value);
// Sets the property, adding it with the value's type (number, yes/no, date, text, real) when
// missing.
void SetDocumentProperty(IDispatch* document, const CString& name, const VARIANT& value);
} // namespace Office

// Sections by 1-based index. An index one past the last appends.
void InsertEmptyWordDocumentSection(IDispatch* document, long index, bool newPage);
// A copy of section sourceIndex of source (with its fields, tables, shapes and controls) becomes
// section index of document; everything after it moves by the copy's length.
void InsertWordDocumentSectionCopy(IDispatch* document, long index, bool newPage, IDispatch* source, long sourceIndex);
void DeleteWordDocumentSection(IDispatch* document, long index);
// Runs a macro the process registered with the application, the document as its first argument;
// a macro that is not there answers a failure (no COM error).
HRESULT RunWordMacro(IDispatch* application, const CString& name, IDispatch* document);
// The same with two further arguments after the document (a VT_ERROR of DISP_E_PARAMNOTFOUND
// leaves one out).
HRESULT RunWordMacro(IDispatch* application, const CString& name, IDispatch* document, const VARIANT& second,
                     const VARIANT& third);
// Closes the document without saving and without a question; errors are swallowed.
void SilentCloseWordDocument(IDispatch* document);
