// Growable table of plain values in an engine memory block. The engine's own
// tables (a layout's glyph list, the damage list) share this exact layout, so
// the module reads and appends to them with the same operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/CDynParms.h"
#include "host/CMemBlock.h"

template <class T> class CMemBlockT : public CMemBlock {
public:
    CMemBlockT(uint32_t elements, CMemPool* pool)
        : CMemBlock(static_cast<uint32_t>(elements * sizeof(T)), pool, 0, 0) {}
    ~CMemBlockT() override {}
};

template <class T> class CDynTable : public CMemBlockT<T> {
public:
    explicit CDynTable(const CDynParms& parms = CDynParms{0, 32, 1.0f})
        : CMemBlockT<T>(parms.initialCapacity, CMemPool::Objects()), growStep(parms.growStep),
          initialGrowStep(parms.growStep), capacity(parms.initialCapacity),
          initialCapacity(parms.initialCapacity), count(0), zero(0), growFactor(parms.growFactor) {
        // A block whose first storage could not be had holds nothing.
        if (parms.initialCapacity != 0 && this->Storage() == nullptr) {
            capacity = 0;
        }
    }
    ~CDynTable() override {}

    T* Data() const { return static_cast<T*>(this->Storage()); }
    T& operator[](uint32_t i) const { return Data()[i]; }
    uint32_t Count() const { return count; }

    // Adds n elements at the end, copies of *value, or left as the storage holds
    // them when value is null. False, with nothing changed, when the table
    // cannot grow enough.
    bool Append(const T* value, uint32_t n) {
        if (n == 0) {
            return true;
        }
        if (n > UINT32_MAX - count) {
            return false;
        }
        if (count + n > capacity) {
            if (growStep == 0) {
                return false;
            }
            uint32_t shortfall = count + n - capacity;
            uint32_t step = growStep > shortfall ? growStep : shortfall;
            if (step > UINT32_MAX - capacity) {
                return false;
            }
            uint64_t bytes = static_cast<uint64_t>(capacity + step) * sizeof(T);
            if (bytes > UINT32_MAX) {
                return false;
            }
            if (this->Resize(static_cast<uint32_t>(bytes), 1) == 0) {
                return false;
            }
            capacity += step;
            growStep = GrownStep();
        }
        uint32_t first = count;
        count = first + n;
        if (value != nullptr) {
            T* data = Data();
            for (uint32_t i = first; i < count; ++i) {
                data[i] = *value;
            }
        }
        return true;
    }

    // Makes room for n elements in one resize, so that appends up to n grow
    // nothing: a table filled element by element would otherwise be resized
    // (and copied) once every growth step. The growth step is left as it
    // is. False, with nothing changed, when the storage cannot be had.
    bool Reserve(uint32_t n) {
        if (n <= capacity) {
            return true;
        }
        const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(T);
        if (bytes > UINT32_MAX || this->Resize(static_cast<uint32_t>(bytes), 1) == 0) {
            return false;
        }
        capacity = n;
        return true;
    }

    // Removes up to n elements from index first, closing the gap. False when
    // first is at or past the end.
    bool Remove(uint32_t first, uint32_t n) {
        if (first >= count) {
            return false;
        }
        if (n > count - first) {
            n = count - first;
        }
        uint32_t following = count - first - n;
        if (following > 0) {
            std::memmove(Data() + first, Data() + first + n,
                         static_cast<size_t>(following) * sizeof(T));
        }
        count -= n;
        return true;
    }

    uint32_t growStep;        // 0x20 elements added at the next growth; 0 = never grows
    uint32_t initialGrowStep; // 0x24
    uint32_t capacity;        // 0x28
    uint32_t initialCapacity; // 0x2C
    uint32_t count;           // 0x30
    uint32_t zero;            // 0x34 always 0
    float growFactor;         // 0x38

private:
    // growStep times growFactor, truncated toward zero; a product that is not a
    // number or does not fit stops growth rather than reaching an undefined conversion.
    uint32_t GrownStep() const {
        double next = static_cast<double>(growStep) * static_cast<double>(growFactor);
        if (!(next >= 0.0)) {
            return 0;
        }
        if (next >= 4294967296.0) {
            return UINT32_MAX;
        }
        return static_cast<uint32_t>(next);
    }
};

#if ZELPH_LAYOUT_32
static_assert(sizeof(CDynTable<int>) == 0x3C, "a table record is 60 bytes");
static_assert(offsetof(CDynTable<int>, growStep) == 0x20, "growStep at 0x20");
static_assert(offsetof(CDynTable<int>, initialGrowStep) == 0x24, "initialGrowStep at 0x24");
static_assert(offsetof(CDynTable<int>, capacity) == 0x28, "capacity at 0x28");
static_assert(offsetof(CDynTable<int>, initialCapacity) == 0x2C, "initialCapacity at 0x2C");
static_assert(offsetof(CDynTable<int>, count) == 0x30, "count at 0x30");
static_assert(offsetof(CDynTable<int>, zero) == 0x34, "zero word at 0x34");
static_assert(offsetof(CDynTable<int>, growFactor) == 0x38, "growFactor at 0x38");
#endif
