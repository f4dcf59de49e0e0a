// COLreference.cpp - the intrusive reference count of shared library objects.
#include "COLreference.h"

#include "COLerror.h"

#include <exception>

// Keeps an atomic count inside the object itself, so that whoever drops the last reference deletes
// it. AddRef and Release must pair up, and clone reads the same count to choose between sharing
// and copying.
COLreference::COLreference() : m_CountOfRef(0) {}

COLreference::COLreference(const COLreference& other) : m_CountOfRef(other.m_CountOfRef.load()) {}

COLreference::~COLreference() noexcept(false) {
    // Throwing while another exception unwinds would end the process.
    if (std::uncaught_exceptions() == 0) {
        COL_PRECONDITION_TEXT(m_CountOfRef.load() == 0, "0 == m_CountOfRef");
    }
}

void COLreference::AddRef() const { m_CountOfRef.fetch_add(1, std::memory_order_relaxed); }

void COLreference::Release() const {
    int32_t count = m_CountOfRef.load(std::memory_order_relaxed);
    // When another thread changes the count first, compare_exchange_weak reloads it, so the test
    // above 0 is repeated before the next attempt.
    do {
        COL_PRECONDITION_TEXT(count > 0, "m_CountOfRef > 0");
    } while (!m_CountOfRef.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
    if (count == 1) {
        delete this;
    }
}

COLreference* COLreference::clone() {
    COL_PRECONDITION_TEXT(m_CountOfRef.load() > 0, "m_CountOfRef > 0");
    if (m_CountOfRef.load() == 1) {
        return this;
    }
    return new COLreference(*this);
}
