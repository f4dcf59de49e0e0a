// COLownerPtr.h - a pointer that may own its object, as an element of the library's vectors.
//
// Containers move their elements by assignment or by raw bytes; a COLownerPtr survives both.
// Assigning or copying one hands the ownership over: the source keeps pointing at the object
// but no longer owns it, so an object is deleted exactly once, by whichever pointer owns it last.
#pragma once

template <class T>
class COLownerPtr {
public:
    /// Not owning, null: the state of a new element in a vector.
    COLownerPtr() : owns(false), object(nullptr) {}
    /// Points at the object; deletes it when owns is set.
    explicit COLownerPtr(T* pObject, bool isOwner = true) : owns(isOwner), object(pObject) {}
    /// Takes the other's object and its ownership; the other no longer owns it.
    COLownerPtr(const COLownerPtr& other) : owns(other.owns), object(other.object) { other.owns = false; }
    /// Nothing for the same pointer; otherwise deletes the object it owns, then takes the other's
    /// object and ownership as the copy does.
    COLownerPtr& operator=(const COLownerPtr& other) {
        if (this != &other) {
            destroy();
            owns = other.owns;
            object = other.object;
            other.owns = false;
        }
        return *this;
    }
    /// Deletes the object, through its virtual destructor, when it owns one.
    ~COLownerPtr() { destroy(); }

    T* get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }

    /// Whether this pointer deletes its object. Set by the owner when it stores an object it is
    /// to delete; cleared when the ownership moves on.
    mutable bool owns;
    /// The object pointed at; null when none.
    T* object;

private:
    void destroy() {
        if (owns && object) {
            delete object;
        }
    }
};
