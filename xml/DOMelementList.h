// DOMelementList.h - the elements that a search of the document object model found, in order.
//
// A list of pointers into a tree, which owns the elements: the list is valid while the tree
// keeps them. It is a value: copies hold the same pointers.
#pragma once

#include <cstdint>
#include <vector>

class DOMelement;

class DOMelementList {
public:
    uint32_t size() const { return static_cast<uint32_t>(Elements.size()); }
    /// The element at index. Fails with "DOMelementList index [<index>] out of bounds." (code
    /// 0x80000100) when index is not below size().
    DOMelement* operator[](uint32_t index) const;
    /// Adds the element at the end.
    void add(DOMelement* element) { Elements.push_back(element); }

private:
    std::vector<DOMelement*> Elements;
};
