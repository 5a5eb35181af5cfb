/*
 * Turns the annotation part of a Viroka container into a notations loader, parsed from memory and
 * handed over only if something was found.
 */
#include "kalo/formats/tcr/VirokaNotations.h"

#include "kalo/formats/tcr/TCRNotations.h"
#include "kalo/formats/tcr/VirokaContainer.h"
#include "win/File.h"

namespace quarnet::tcr
{

int ReadVirokaNotations(CZipContainer& zip, CRefcountPtr<IKaloNotationsLoader>& out)
{
    std::vector<unsigned char> bytes = ReadVirokaPart(zip, kVirokaNotationsPart);
    CRefcountPtr<CTCRNotations> notations(new CTCRNotations());
    // The memory file reads from the buffer of bytes without owning it, so bytes must outlive it.
    CMemFile memory(bytes.data(), static_cast<UINT>(bytes.size()));
    notations->LoadCategories(memory);
    notations->LoadPropertyValues(memory);
    memory.Close();
    if (notations->IsEmpty())
        return 0;
    out = CRefcountPtr<IKaloNotationsLoader>(static_cast<CTCRNotations*>(notations));
    return 1;
}

} // namespace quarnet::tcr
