// HTPcontentTypeTable.cpp - the server's content types by file-name extension.
#include "HTPcontentTypeTable.h"

#include "COLrefHashTable.h"

// Maps file-name extensions to content types through one hash table, which the constructor fills
// with the built-in rows by way of the public adder. A row added later under the same extension
// therefore takes the place of a built-in one.
struct HTPcontentTypeTable::Member {
    COLrefHashTable<COLstring, COLstring> Types{10};
};

HTPcontentTypeTable::HTPcontentTypeTable() : pMember(new Member) {
    static const char* const Rows[][2] = {
        {"html", "text/html"}, {"txt", "text/plain"},  {"css", "text/css"},        {"gif", "image/gif"},
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"bmp", "image/x-xbitmap"}, {"png", "image/png"},
    };
    for (const auto& row : Rows) {
        addContentType(row[0], row[1]);
    }
}

// Defined here because unique_ptr can delete Member only where that type is complete.
HTPcontentTypeTable::~HTPcontentTypeTable() = default;

void HTPcontentTypeTable::addContentType(const COLstring& extension, const COLstring& type) {
    pMember->Types.setValue(extension, type);
}

COLstring HTPcontentTypeTable::contentType(const COLstring& extension) const {
    const COLstring* type = pMember->Types.findValue(extension);
    return type ? *type : COLstring("application/octet-stream");
}
