// The editor's in-memory form of a record file: an array of pointers to record
// copies, with a count and a capacity that grows by a fixed step (10 for areas
// and events, 100 for the user index). The copies are carved from a few blocks
// rather than allocated one by one: reserve(n) makes room for n records in one
// block (a load whose size is known costs two allocations however many records
// it holds); appends beyond it take a block of one grow step. A removed record's
// slot stays unused until clear().
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "bbsdata/bytes.h"
#include "platform/bulk_memory.h"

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
        void* slot = take_slot();
        if (!slot) return nullptr;
        T* p = new (slot) T(rec);
        items_[count_++] = p;
        return p;
    }
    // Makes room for at least `n` elements at once (rounded up to whole grow
    // steps), so a load whose size is known does not grow step by step.
    bool reserve(std::size_t n) {
        if (n <= count_) return true;
        if (n > capacity_) {
            std::size_t cap = (n + step_ - 1) / step_ * step_;
            void* p = std::realloc(items_, cap * sizeof(T*));
            if (!p) return false;
            items_ = static_cast<T**>(p);
            capacity_ = cap;
            back_block_now(items_, cap * sizeof(T*));
        }
        const std::size_t room = block_count_ ? blocks_[block_count_ - 1].size - blocks_[block_count_ - 1].used : 0;
        return n - count_ <= room || add_block(n - count_);
    }
    // Counts `n` more elements in, their slots side by side in one new block
    // but not yet made: the caller makes each in place (placement new, in any
    // order, on any thread) before the list is used again. The block is not
    // backed at once: whoever makes an element touches its pages. Returns the
    // first slot, or nullptr when memory runs out (the list is then unchanged).
    T* append_slots(std::size_t n) {
        static_assert(std::is_trivially_destructible_v<T>, "a slot never made is never destroyed");
        if (n == 0) return nullptr;
        if (count_ + n > capacity_) {
            void* p = std::realloc(items_, (count_ + n) * sizeof(T*));
            if (!p) return nullptr;
            items_ = static_cast<T**>(p);
            capacity_ = count_ + n;
        }
        if (block_count_ == block_capacity_) {
            void* p = std::realloc(blocks_, (block_capacity_ + 8) * sizeof(block));
            if (!p) return nullptr;
            blocks_ = static_cast<block*>(p);
            block_capacity_ += 8;
        }
        T* slots = static_cast<T*>(std::malloc(n * sizeof(T)));
        if (!slots) return nullptr;
        blocks_[block_count_++] = block{slots, n, n};
        for (std::size_t i = 0; i < n; ++i) items_[count_ + i] = slots + i;
        count_ += n;
        return slots;
    }
    // Removes element i; the rest keep their order.
    void remove_at(std::size_t i) {
        items_[i]->~T();
        for (std::size_t j = i + 1; j < count_; ++j) items_[j - 1] = items_[j];
        --count_;
    }
    // Frees every element, the blocks and the array; the capacity starts again at 0.
    void clear() {
        for (std::size_t i = 0; i < count_; ++i) items_[i]->~T();
        for (std::size_t b = 0; b < block_count_; ++b) std::free(blocks_[b].slots);
        std::free(blocks_);
        blocks_ = nullptr;
        block_count_ = block_capacity_ = 0;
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
    struct block {
        void* slots;
        std::size_t used, size;
    };

    void* take_slot() {
        if ((block_count_ == 0 || blocks_[block_count_ - 1].used == blocks_[block_count_ - 1].size) &&
            !add_block(step_))
            return nullptr;
        block& b = blocks_[block_count_ - 1];
        return static_cast<unsigned char*>(b.slots) + sizeof(T) * b.used++;
    }
    bool add_block(std::size_t records) {
        if (block_count_ == block_capacity_) {
            void* p = std::realloc(blocks_, (block_capacity_ + 8) * sizeof(block));
            if (!p) return false;
            blocks_ = static_cast<block*>(p);
            block_capacity_ += 8;
        }
        static_assert(alignof(T) <= alignof(std::max_align_t));
        void* slots = std::malloc(records * sizeof(T));
        if (!slots) return false;
        back_block_now(slots, records * sizeof(T));  // a load fills it at once
        blocks_[block_count_++] = block{slots, 0, records};
        return true;
    }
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
    block* blocks_ = nullptr;
    std::size_t block_count_ = 0;
    std::size_t block_capacity_ = 0;
};

// Comparator over two records that begin with a 16-bit area number: the first
// number minus the second.
// Inline: the sort of a large area list calls it some hundred thousand times.
inline int compare_area_numbers(const std::uint8_t* a, const std::uint8_t* b) {
    return static_cast<int>(load_u16(a)) - static_cast<int>(load_u16(b));
}
template <typename T>
int compare_area_numbers(const T* a, const T* b) {
    return compare_area_numbers(a->data(), b->data());
}
// Keeps message and file areas in ascending order of area number.
template <typename T>
void sort_by_area_number(record_list<T>& list) {
    list.sort([](const T* a, const T* b) { return compare_area_numbers(a, b); });
}
