// COLvector.h - the general vector of the library: typed elements over an untyped vector core.
//
// COLvectorImpl<T, Core> supplies the element type's construction and destruction to a core
// (COLvoidVectorSingleArray or COLvoidVectorIndexedArray) and passes typed elements through.
// COLvector<T> is the vector the system uses, over the single-array core: elements are moved
// as raw bytes, so T must stay valid when its bytes move (COLstring, plain pointers,
// COLownerPtr and plain records do).
#pragma once

#include "COLerror.h"
#include "COLvoidVectorSingleArray.h"

#include <new>
#include <type_traits>

template <class T, class Core>
class COLvectorImpl : public Core {
public:
    COLvectorImpl() : Core(sizeof(T)) {}
    /// A copy of each of the other's elements.
    COLvectorImpl(const COLvectorImpl& other) : Core(sizeof(T)) { append(other); }
    COLvectorImpl& operator=(const COLvectorImpl& other) {
        if (this != &other) {
            Core::clear();
            append(other);
        }
        return *this;
    }
    /// Destroys every element in ascending order.
    ~COLvectorImpl() override {
        // Elements without a destructor are simply freed with the core's block.
        if constexpr (!std::is_trivially_destructible<T>::value) {
            Core::resize(0);
        }
    }

    /// Copy-constructs the value into a new slot at Index (which may equal the size). When the
    /// copy throws, the slot is closed again and the exception passes on unchanged: elements and
    /// size are as before. Failed precondition "InsertIndex <= Size" (single-array core).
    void insert(const T& value, uint32_t Index) {
        if (Core::holdsAddress(&value)) {
            // Opening the slot moves our own elements; copy the value out first.
            const T copy(value);
            insert(copy, Index);
            return;
        }
        void* slot = Core::insertItem(Index);
        try {
            new (slot) T(value);
        } catch (...) {
            Core::rollbackInsert(Index);
            throw;
        }
    }
    /// insert at the end.
    void push_back(const T& value) { insert(value, Core::size()); }

    /// The element at Index. Failed precondition "Index < size()".
    T& operator[](uint32_t Index) {
        COL_PRECONDITION_TEXT(Index < Core::size(), "Index < size()");
        return *static_cast<T*>(Core::getItem(Index));
    }
    const T& operator[](uint32_t Index) const {
        COL_PRECONDITION_TEXT(Index < Core::size(), "Index < size()");
        return *static_cast<const T*>(Core::getItem(Index));
    }

protected:
    void destroyItem(void* item) override { static_cast<T*>(item)->~T(); }
    void constructItem(void* item) override { new (item) T(); }

private:
    void append(const COLvectorImpl& other) {
        for (uint32_t i = 0; i < other.size(); ++i) {
            push_back(other[i]);
        }
    }
};

template <class T>
class COLvector : public COLvectorImpl<T, COLvoidVectorSingleArray> {};
