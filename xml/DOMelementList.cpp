// DOMelementList.cpp - the elements that a search of the document object model found, in order.
#include "DOMelementList.h"

#include "COLerror.h"
#include "COLostream.h"

DOMelement* DOMelementList::operator[](uint32_t index) const {
    if (index >= Elements.size()) {
        COLstring text;
        COLostream stream(text);
        stream << "DOMelementList index [" << index << "] out of bounds.";
        throw COLerror(text, __LINE__, __FILE__, COL_ERROR_GENERAL);
    }
    return Elements[index];
}
