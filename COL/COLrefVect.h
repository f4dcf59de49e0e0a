// COLrefVect.h - a small growable vector of values, the building block of the hash tables.
//
// COLrefVect holds its elements by value in one array of constructed elements: a vector of
// pointers never deletes what they point to. It grows by about half its capacity at a time
// (COLrefVectResizeFunc) and never shrinks. Every move of an element inside the vector goes
// through the virtual itemCopy, so a derived vector can move its elements its own way.
#pragma once

#include "COLerror.h"

#include <cstdint>
#include <utility>

/// The capacity that a COLrefVect grows to when it must hold requiredSize elements: starting
/// from currentCapacity (1 when it is 0), the capacity grows by half of itself, rounded up,
/// until it holds requiredSize. A capacity that is already large enough comes back unchanged.
/// So growing one element at a time gives 1, 2, 3, 5, 8, 12, 18, 27, 41, ...
/// Failed precondition "RequiredSize > 0" when requiredSize is 0.
uint32_t COLrefVectResizeFunc(uint32_t currentCapacity, uint32_t requiredSize);

template <class T>
class COLrefVect {
public:
    /// An empty vector; the element array is allocated at once when initialCapacity is above 0.
    explicit COLrefVect(uint32_t initialCapacity = 0) : m_Size(0), m_Capacity(0), items(nullptr) {
        if (initialCapacity > 0) {
            items = new T[initialCapacity];
            m_Capacity = initialCapacity;
        }
    }
    /// The same as COLrefVect(initialCapacity); the first and last numbers are not used.
    COLrefVect(uint32_t, uint32_t initialCapacity, uint32_t) : COLrefVect(initialCapacity) {}
    /// A copy of the other's elements, with the other's capacity.
    COLrefVect(const COLrefVect& other) : COLrefVect(other.m_Capacity) { copyElements(other); }
    /// Frees its own array and copies the other's elements into one of the other's capacity.
    COLrefVect& operator=(const COLrefVect& other) {
        if (this != &other) {
            COLrefVect copy(other);
            swap(copy);
        }
        return *this;
    }
    /// Destroys every allocated element.
    virtual ~COLrefVect() { delete[] items; }

    /// The element at Index. Failed precondition "Index < m_Size".
    T& operator[](uint32_t Index) {
        COL_PRECONDITION(Index < m_Size);
        return items[Index];
    }
    const T& operator[](uint32_t Index) const {
        COL_PRECONDITION(Index < m_Size);
        return items[Index];
    }

    /// Elements in use.
    uint32_t size() const { return m_Size; }
    /// Elements allocated.
    uint32_t capacity() const { return m_Capacity; }

    /// Appends a copy of the value, growing by COLrefVectResizeFunc when full, and returns the
    /// new last element.
    T& push_back(const T& value) {
        if (m_Size == m_Capacity) {
            // The value may be one of our own elements, which growing moves.
            T copy(value);
            reserve(m_Capacity + 1);
            COL_POSTCONDITION(m_Size < m_Capacity);
            items[m_Size] = copy;
        } else {
            items[m_Size] = value;
        }
        return items[m_Size++];
    }

    /// Inserts a copy of the value before position Index (Index may equal the size); the later
    /// elements move up one place. Failed precondition "Index <= m_Size".
    void insert(const T& value, uint32_t Index) {
        COL_PRECONDITION(Index <= m_Size);
        T copy(value);
        if (m_Size == m_Capacity) {
            reserve(m_Capacity + 1);
            COL_POSTCONDITION(m_Size < m_Capacity);
        }
        for (uint32_t i = m_Size; i > Index; --i) {
            itemCopy(items[i], items[i - 1]);
        }
        items[Index] = copy;
        ++m_Size;
    }

    /// Removes the element at Index; the later elements move down one place and the slot that
    /// was last is reset to a default element. Failed precondition
    /// "(Index < m_Size) && (m_Size != 0)".
    void remove(uint32_t Index) {
        COL_PRECONDITION((Index < m_Size) && (m_Size != 0));
        for (uint32_t i = Index + 1; i < m_Size; ++i) {
            itemCopy(items[i - 1], items[i]);
        }
        --m_Size;
        items[m_Size] = T();
    }

    /// Drops the last element and returns it; its slot keeps the value until it is reused.
    /// Failed precondition "m_Size > 0".
    T pop_back() {
        COL_PRECONDITION(m_Size > 0);
        --m_Size;
        return items[m_Size];
    }

    /// The last element. Failed precondition "m_Size > 0".
    T& back() {
        COL_PRECONDITION(m_Size > 0);
        return items[m_Size - 1];
    }
    const T& back() const {
        COL_PRECONDITION(m_Size > 0);
        return items[m_Size - 1];
    }

    /// Sets the size to n. Dropped slots and new slots hold default elements; the capacity is
    /// raised with reserve(n) when it is below n. Resizing to 0 keeps the array.
    void resize(uint32_t n) {
        while (m_Size > n) {
            --m_Size;
            items[m_Size] = T();
        }
        if (n > m_Size) {
            if (n > m_Capacity) {
                reserve(n);
            }
            // A slot left by pop_back still holds its old value.
            for (uint32_t i = m_Size; i < n; ++i) {
                items[i] = T();
            }
            m_Size = n;
        }
    }

    /// Raises the capacity to COLrefVectResizeFunc(capacity, requiredSize), moving the elements
    /// with itemCopy. Failed precondition "RequiredSize > 0" for 0.
    void reserve(uint32_t requiredSize) {
        const uint32_t NewCapacity = COLrefVectResizeFunc(m_Capacity, requiredSize);
        COL_PRECONDITION_TEXT(NewCapacity >= requiredSize, "NewCapacity >= RequiredSize");
        if (NewCapacity == m_Capacity) {
            return;
        }
        T* newItems = new T[NewCapacity];
        try {
            for (uint32_t i = 0; i < m_Size; ++i) {
                itemCopy(newItems[i], items[i]);
            }
        } catch (...) {
            delete[] newItems;
            throw;
        }
        delete[] items;
        items = newItems;
        m_Capacity = NewCapacity;
    }

protected:
    /// Moves one element inside the vector (growing, inserting, removing); by assignment unless
    /// a derived vector moves its elements another way. The source is overwritten or freed
    /// right after, so the assignment may take its contents.
    virtual void itemCopy(T& destination, T& source) { destination = std::move(source); }

private:
    void copyElements(const COLrefVect& other) {
        for (uint32_t i = 0; i < other.m_Size; ++i) {
            items[i] = other.items[i];
        }
        m_Size = other.m_Size;
    }
    void swap(COLrefVect& other) {
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
        std::swap(items, other.items);
    }

    uint32_t m_Size;
    uint32_t m_Capacity;
    T* items;
};
