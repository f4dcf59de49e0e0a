// COLreference.h - the intrusive reference count of shared library objects.
//
// Errors, date-times, command-line flags and loaded libraries derive from it. A new object, and
// one that lives on the stack or inside another, has a count of 0; an object handed around by
// pointer is kept alive by AddRef/Release and deletes itself when the last reference goes.
// The count is atomic: such objects cross threads.
#pragma once

#include <atomic>
#include <cstdint>

class COLreference {
public:
    COLreference();
    /// Failed precondition "0 == m_CountOfRef" when references are still counted (checked only
    /// when no other exception is in flight).
    virtual ~COLreference() noexcept(false);

    /// Raises the count by one.
    void AddRef() const;
    /// Lowers the count by one; at 0 the object deletes itself. Failed precondition
    /// "m_CountOfRef > 0" when the count is already 0.
    void Release() const;
    /// The object itself when the caller holds the only reference, otherwise a copy made by the
    /// copy constructor. Failed precondition "m_CountOfRef > 0" when no reference is counted.
    virtual COLreference* clone();

    int32_t countOfReference() const { return m_CountOfRef.load(std::memory_order_acquire); }

protected:
    /// Copies the count, as clone() needs; derived classes copy their own state.
    COLreference(const COLreference& other);
    COLreference& operator=(const COLreference&) { return *this; }

private:
    mutable std::atomic<int32_t> m_CountOfRef;
};

/// Holds one counted reference on a COLreference object and releases it when destroyed.
template <class T>
class COLreferencePtr {
public:
    COLreferencePtr(T* object = nullptr) : pObject(object) {
        if (pObject) {
            pObject->AddRef();
        }
    }
    COLreferencePtr(const COLreferencePtr& other) : COLreferencePtr(other.pObject) {}
    COLreferencePtr& operator=(const COLreferencePtr& other) {
        COLreferencePtr copy(other);
        std::swap(pObject, copy.pObject);
        return *this;
    }
    ~COLreferencePtr() {
        if (pObject) {
            pObject->Release();
        }
    }

    T* get() const { return pObject; }
    T* operator->() const { return pObject; }
    T& operator*() const { return *pObject; }
    explicit operator bool() const { return pObject != nullptr; }

private:
    T* pObject;
};
