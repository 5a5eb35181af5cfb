/*
 * Translates between result codes, errno values and readable text. An errno value travels inside a
 * failure code under a fixed upper half, and the same upper half is the test that gets it back
 * out. The text lookup tries that errno path first and goes to the sorted table only for codes
 * that carry no error number. The table is fixed at compile time and there is no mutable shared
 * state, so the functions can be called in any order.
 */
#include "com/HResult.h"

#include "com/ErrnoResult.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// One row of the table; the text is a string literal, so its pointer stays valid for the whole
// run.
struct Entry
{
    // Unsigned on purpose: as a signed HRESULT, 0x80004001 is negative and would sort before 0,
    // which breaks the ascending order the search needs.
    uint32_t code;
    const char* text;
};

// Sorted by code, so a lookup is a binary search.
constexpr Entry kTexts[] = {
    {0x00000000u, "The operation completed successfully."},
    {0x00000001u, "The operation completed with a false result."},
    {0x80004001u, "Not implemented."},
    {0x80004002u, "No such interface supported."},
    {0x80004003u, "Invalid pointer."},
    {0x80004004u, "Operation aborted."},
    {0x80004005u, "Unspecified error."},
    {0x80004021u, "The operation is not supported."},
    {0x8000FFFFu, "Catastrophic failure."},
    {0x80010001u, "The call was rejected by the callee."},
    {0x80010007u, "The server process ended while the call was in progress."},
    {0x80010105u, "The server threw an exception."},
    {0x80010106u, "The threading mode cannot be changed after it was set."},
    {0x80010108u, "The object invoked has disconnected from its clients."},
    {0x80010109u, "The data packet received was badly formed."},
    {0x8001010Eu, "The interface was marshalled for a different thread."},
    {0x8001011Bu, "Access is denied to the calling process."},
    {0x80020001u, "Unknown interface."},
    {0x80020003u, "Member not found."},
    {0x80020004u, "Parameter not found."},
    {0x80020005u, "Type mismatch."},
    {0x80020006u, "Unknown name."},
    {0x80020007u, "No named arguments."},
    {0x80020008u, "Bad variable type."},
    {0x80020009u, "Exception occurred."},
    {0x8002000Au, "Out of present range."},
    {0x8002000Bu, "Invalid index."},
    {0x8002000Cu, "Unknown language."},
    {0x8002000Du, "Memory is locked."},
    {0x8002000Eu, "Invalid number of parameters."},
    {0x8002000Fu, "Parameter not optional."},
    {0x80020010u, "Invalid callee."},
    {0x80020011u, "Does not support a collection."},
    {0x80020012u, "Division by zero."},
    {0x8002801Cu, "Error accessing the registry."},
    {0x8002801Du, "Library not registered."},
    {0x8002802Bu, "Element not found."},
    {0x80029C4Au, "Error loading type library or module."},
    {0x80030001u, "Unable to perform requested operation."},
    {0x80030002u, "The file could not be found."},
    {0x80030003u, "The path could not be found."},
    {0x80030004u, "There are insufficient resources to open another file."},
    {0x80030005u, "Access denied."},
    {0x80030006u, "Attempted an operation on an invalid object."},
    {0x80030008u, "There is insufficient memory available to complete the operation."},
    {0x80030009u, "Invalid pointer error."},
    {0x80030012u, "There are no more entries to return."},
    {0x80030013u, "Disk is write-protected."},
    {0x80030019u, "An error occurred during a seek operation."},
    {0x8003001Du, "A disk error occurred during a write operation."},
    {0x8003001Eu, "A disk error occurred during a read operation."},
    {0x80030020u, "A share violation has occurred."},
    {0x80030021u, "A lock violation has occurred."},
    {0x80030050u, "The file already exists."},
    {0x80030057u, "Invalid parameter error."},
    {0x80030070u, "There is insufficient disk space to complete the operation."},
    {0x800300FBu, "The file is not a valid storage file."},
    {0x800300FCu, "The name is not valid."},
    {0x800300FDu, "An unexpected error occurred."},
    {0x800300FEu, "That function is not implemented."},
    {0x800300FFu, "Invalid flag error."},
    {0x80030100u, "Attempted to use an object that is busy."},
    {0x80030101u, "The storage has been changed since the last commit."},
    {0x80030102u, "Attempted to use an object that has ceased to exist."},
    {0x80030103u, "Cannot save."},
    {0x80030109u, "The storage file is damaged."},
    {0x80040005u, "The object is not running."},
    {0x80040110u, "Class does not support aggregation (or class object is remote)."},
    {0x80040111u, "ClassFactory cannot supply requested class."},
    {0x80040112u, "Class is not licensed for use."},
    {0x80040150u, "Could not read key from registry."},
    {0x80040151u, "Could not write key to registry."},
    {0x80040152u, "Could not find the key in the registry."},
    {0x80040154u, "Class not registered."},
    {0x80040155u, "Interface not registered."},
    {0x800401F0u, "CoInitialize has not been called."},
    {0x800401F1u, "CoInitialize has already been called."},
    {0x800401F3u, "Invalid class string."},
    {0x800401F4u, "Invalid interface string."},
    {0x800401F5u, "Application not found."},
    {0x800401F8u, "Library not found."},
    {0x800401F9u, "Error in the library."},
    {0x800401FBu, "Object is not registered."},
    {0x800401FCu, "Object is already registered."},
    {0x800401FDu, "Object is not connected to server."},
    {0x80040200u, "The connection does not exist."},
    {0x80040201u, "The connection point has reached its limit of connections."},
    {0x80040202u, "The sink cannot be connected to this connection point."},
    {0x80040203u, "The connection point is overridden."},
    {0x80070002u, "The system cannot find the file specified."},
    {0x80070003u, "The system cannot find the path specified."},
    {0x80070005u, "Access is denied."},
    {0x80070006u, "The handle is invalid."},
    {0x8007000Du, "The data is invalid."},
    {0x8007000Eu, "Not enough memory resources are available to complete this operation."},
    {0x80070057u, "The parameter is incorrect."},
    {0x80080005u, "Server execution failed."},
    {0x80080008u, "The server is stopping."},
};

// Worked out by the compiler, so the check costs nothing at run time. Equal neighbours pass
// is_sorted; of two rows with the same code, the lookup would return the first.
constexpr bool kSorted = std::is_sorted(std::begin(kTexts), std::end(kTexts),
                                        [](const Entry& a, const Entry& b) { return a.code < b.code; });
// A row added in the wrong place stops the build here; otherwise the binary search could miss
// codes that are in the table.
static_assert(kSorted, "the table of result texts must stay sorted by code");
} // namespace

namespace quarnet::com
{
namespace
{
// Failure and customer bits; the low 16 bits hold the error number.
constexpr uint32_t kErrnoBase = 0xA0000000u;
// Covers the whole upper half, so the remaining upper bits must be zero as well: 0xA0000002
// carries error 2, but 0xA0010002 does not match.
constexpr uint32_t kErrnoMask = 0xFFFF0000u;
} // namespace

// Puts the error number in the low 16 bits under kErrnoBase: ENOENT, which is 2 on Linux, becomes
// 0xA0000002. ErrnoFromHResult reverses it.
HRESULT HResultFromErrno(int errnoValue)
{
    // Zero would give a failure code that reads back as "no errno", and a value above 0xFFFF would
    // spill into the upper half and no longer match the mask. Both become E_FAIL, as do negative
    // values, so the result is a failure for any input.
    if (errnoValue <= 0 || errnoValue > 0xFFFF)
        return E_FAIL;
    return static_cast<HRESULT>(kErrnoBase | static_cast<uint32_t>(errnoValue));
}

// Returns 0 when the code carries no errno, which is unambiguous because HResultFromErrno never
// packs 0. For example 0xA000000D gives 13, while 0x80070005 has the upper half 0x8007 and gives
// 0.
int ErrnoFromHResult(HRESULT hr)
{
    const auto code = static_cast<uint32_t>(hr);
    return (code & kErrnoMask) == kErrnoBase ? static_cast<int>(code & 0xFFFFu) : 0;
}

// An unknown code gives an empty string, so a caller that shows the text must be ready to print
// the number instead.
CString HResultText(HRESULT hr)
{
    // The 0 that stands for "no errno inside" is also false here, so ordinary codes, S_OK among
    // them, fall through to the table.
    if (const int error = ErrnoFromHResult(hr))
    {
        char buffer[256] = {};
        // The GNU form: the text may be a static one instead of the buffer.
        return CString(strerror_r(error, buffer, sizeof buffer));
    }
    const auto code = static_cast<uint32_t>(hr);
    // lower_bound finds the first row whose code is not below the wanted one, which need not be
    // equal. For 0x80004006 it stops at 0x80004021, and for 0xFFFFFFFF it reaches the end, so both
    // conditions below are needed, the end test first.
    auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), code,
                               [](const Entry& e, uint32_t c) { return e.code < c; });
    if (it != std::end(kTexts) && it->code == code)
        return it->text;
    return CString();
}
} // namespace quarnet::com
