// The editor's in-memory form of a record file: an array of pointers to
// separately allocated record copies, with a count and a capacity that grows
// by a fixed step (10 for areas and events, 100 for the user index).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bbsdata/bytes.h"

template <typename T>
class record_list {
public:
    explicit record_list(std::size_t grow_step = 10) : step_(grow_step ? grow_step : 1) {}
    ~record_list() { clear(); }
    record_list(const record_list&) = delete;
    record_list& operator=(const record_list&) = delete;

    std::size_t count() const { return count_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t grow_step() const { return step_; }
    bool empty() const { return count_ == 0; }

    T* operator[](std::size_t i) { return items_[i]; }
    const T* operator[](std::size_t i) const { return items_[i]; }
    T** begin() { return items_; }
    T** end() { return items_ + count_; }
    T* const* begin() const { return items_; }
    T* const* end() const { return items_ + count_; }

    // Appends a copy of `rec`; returns the new element, or nullptr when memory
    // runs out (the list is then unchanged).
    T* append(const T& rec) {
        if (count_ == capacity_ && !grow()) return nullptr;
        T* p = new (std::nothrow) T(rec);
        if (!p) return nullptr;
        items_[count_++] = p;
        return p;
    }
    // Makes room for at least `n` elements at once (rounded up to whole grow
    // steps), so a load whose size is known does not grow step by step.
    bool reserve(std::size_t n) {
        if (n <= capacity_) return true;
        std::size_t cap = (n + step_ - 1) / step_ * step_;
        void* p = std::realloc(items_, cap * sizeof(T*));
        if (!p) return false;
        items_ = static_cast<T**>(p);
        capacity_ = cap;
        return true;
    }
    // Removes and frees element i; the rest keep their order.
    void remove_at(std::size_t i) {
        delete items_[i];
        for (std::size_t j = i + 1; j < count_; ++j) items_[j - 1] = items_[j];
        --count_;
    }
    // Frees every element and the array; the capacity starts again at 0.
    void clear() {
        for (std::size_t i = 0; i < count_; ++i) delete items_[i];
        std::free(items_);
        items_ = nullptr;
        count_ = capacity_ = 0;
    }
    // Stable sort by a comparator returning <0, 0, >0 over two elements.
    template <typename Cmp>
    void sort(Cmp cmp) {
        std::stable_sort(items_, items_ + count_, [&](const T* a, const T* b) { return cmp(a, b) < 0; });
    }

private:
    bool grow() {
        std::size_t cap = capacity_ + step_;
        void* p = std::realloc(items_, cap * sizeof(T*));
        if (!p) return false;
        items_ = static_cast<T**>(p);
        capacity_ = cap;
        return true;
    }

    T** items_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
    std::size_t step_;
};

// Comparator over two records that begin with a 16-bit area number: the first
// number minus the second.
int compare_area_numbers(const std::uint8_t* a, const std::uint8_t* b);
template <typename T>
int compare_area_numbers(const T* a, const T* b) {
    return compare_area_numbers(a->data(), b->data());
}
// Keeps message and file areas in ascending order of area number.
template <typename T>
void sort_by_area_number(record_list<T>& list) {
    list.sort([](const T* a, const T* b) { return compare_area_numbers(a, b); });
}
