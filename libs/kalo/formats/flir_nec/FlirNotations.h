#pragma once
// The text annotations of FFF data served through the notations interface: one value per item.

#include "kalo/types/KaloNotationsLoader.h"

#include <string>
#include <utility>
#include <vector>

namespace quarnet
{

class FlirNotations : public IKaloNotationsLoader
{
public:
    // (label, value) pairs in UTF-8.
    explicit FlirNotations(std::vector<std::pair<std::string, std::string>> pairs) : m_pairs(std::move(pairs)) {}

    BOOL IsEmpty() override { return m_pairs.empty(); }
    // The label, trimmed; kind 0.
    BOOL GetItem(size_t index, CString* name, int* kind) override;
    // The value (value index 0 only), trimmed; kind 1.
    BOOL GetItemValue(size_t index, size_t valueIndex, CString* value, int* kind) override;

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

} // namespace quarnet
