#pragma once
// The analysis program's sequence as the automation client sees it: opening a sequence file
// or a list of images, and closing everything.

#include "korvalis_interop/KorvalisAutomation.h"

#include "basalt/RefCount.h"
#include "interop_client/InterfaceRef.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class KorvalisSequence : public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Takes its own reference to the interface (null is kept, and every call then throws a
    // COM error E_POINTER).
    explicit KorvalisSequence(Korvalis::ISequence* sequence);
    KorvalisSequence(const KorvalisSequence& other);
    KorvalisSequence(KorvalisSequence&& other) noexcept;
    ~KorvalisSequence() override;
    KorvalisSequence& operator=(const KorvalisSequence&) = delete;

    // A path that is not valid text of the system code page (UTF-8) throws a COM error
    // E_INVALIDARG before anything is sent.
    void OpenSequenceFile(const CString& path) const;
    // The paths go as one array of texts with lower bound 0. An empty list throws the
    // framework's OLE exception E_INVALIDARG before anything is sent; so does a failure to build
    // the array (a failed string allocation throws the framework's memory exception).
    void OpenImages(const std::vector<CString>& paths) const;
    void CloseAll() const;

private:
    Korvalis::ISequence* Checked() const;

    interop::InterfaceRef<Korvalis::ISequence> m_sequence;
};
} // namespace quarnet
