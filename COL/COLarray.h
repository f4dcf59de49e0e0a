// COLarray.h - a contiguous array of T over the untyped core COLvoidArray.
//
// The array default-constructs its storage as a whole (new T[count]) and assigns elements when
// it grows, inserts or removes, so T needs a default constructor and an assignment.
#pragma once

#include "COLerror.h"
#include "COLvoidArray.h"

#include <new>

template <class T>
class COLarray : public COLvoidArray {
public:
    COLarray() : COLvoidArray(sizeof(T)) {}
    /// A copy of the other's elements.
    COLarray(const COLarray& other) : COLvoidArray(sizeof(T)) { *this = other; }
    COLarray& operator=(const COLarray& other) {
        if (this != &other) {
            resize(other.size());
            for (uint32_t i = 0; i < other.size(); ++i) {
                data()[i] = other.data()[i];
            }
        }
        return *this;
    }
    /// Resizes to 0, which releases the storage.
    ~COLarray() override { resize(0); }

    /// Inserts a copy of the value before position InsertIndex (which may equal the size).
    /// Failed precondition "InsertIndex <= Size".
    void insertItem(const T& value, uint32_t InsertIndex) { COLvoidArray::insertItem(&value, InsertIndex); }
    /// Appends a copy of the value.
    void addItem(const T& value) { COLvoidArray::insertItem(&value, size()); }

    /// The element at Index. Failed precondition "Index >= 0 && Index < size()".
    T& operator[](uint32_t Index) {
        COL_PRECONDITION_TEXT(Index < size(), "Index >= 0 && Index < size()");
        return data()[Index];
    }
    const T& operator[](uint32_t Index) const {
        COL_PRECONDITION_TEXT(Index < size(), "Index >= 0 && Index < size()");
        return data()[Index];
    }

    /// The storage; null while the capacity is 0.
    T* data() const { return static_cast<T*>(COLvoidArray::data()); }

protected:
    void* allocateItems(uint32_t count) override { return new (std::nothrow) T[count]; }
    void freeItems(void* storage) override { delete[] static_cast<T*>(storage); }
    void copyItem(const void* source, void* destination) override {
        *static_cast<T*>(destination) = *static_cast<const T*>(source);
    }
};
