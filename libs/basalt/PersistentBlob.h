#pragma once
// A persistent object kept as a block of bytes (its record in the memory stream form) inside
// files of other formats.

#include <vector>

namespace quarnet
{

class IPersistent;

// Writes the object's record (tag and content) into the vector. Blocks of more than 1,000,000
// bytes are not kept. Returns whether the vector received the block; when not, it is unchanged.
bool SavePersistentToBlob(const IPersistent* object, std::vector<unsigned char>& blob);

// Reads the object's record from the block (nothing for an empty block). A damaged block leaves
// the object with what was read before the damage.
void LoadPersistentFromBlob(IPersistent* object, const std::vector<unsigned char>& blob);

} // namespace quarnet
