/*
 * Stores named, typed values in one growing array, in registration order, and finds them by linear
 * search. AddSymbol rejects duplicates, makes room, copies the name and only then appends, so a
 * failed call leaves the registered entries as they were. The table owns the array and the name
 * copies.
 */
#include "host/CSymbolTable.h"

#include <cstring>

#include "host/EngineMemory.h"

// Plain arrays from engine storage: no library container crosses the DLL
// boundary, so module and engine may come from different compilers.
struct CSymbolTable::Entry {
    // Kept as the caller's pointer and never freed here, so it must stay valid for as long as Find
    // may hand it out.
    char* value;
    char* name; // own copy, NUL-terminated
    uint32_t type;
    uint32_t scope;
    uint32_t flags;
};

CSymbolTable::CSymbolTable() : entries(nullptr), count(0), capacity(0) {}

CSymbolTable::~CSymbolTable() {
    // Names go first, because they are reached through the array.
    for (uint32_t i = 0; i < count; ++i) {
        zelph::Give(entries[i].name, zelph::Tally::Storage);
    }
    zelph::Give(entries, zelph::Tally::Storage);
}

int32_t CSymbolTable::AddSymbol(char* value, const char* name, uint32_t type, uint32_t scope,
                                uint32_t flags) {
    if (!zelph::Attempt(zelph::Operation::AddSymbol)) {
        return kSymbolNoMemory;
    }
    if (name == nullptr) {
        return kSymbolBadName;
    }
    if (FindEntry(name, type) >= 0) {
        return kSymbolDuplicate;
    }
    if (count == capacity) {
        uint32_t grown = capacity == 0 ? 8 : capacity * 2;
        // Capacity runs 0, 8, 16, 32. The first test catches a doubling that wraps to 0, the
        // second a byte size too large for size_t.
        if (grown <= capacity || grown > SIZE_MAX / sizeof(Entry)) {
            return kSymbolNoMemory;
        }
        Entry* fresh =
            static_cast<Entry*>(zelph::Take(grown * sizeof(Entry), zelph::Tally::Storage));
        if (fresh == nullptr) {
            return kSymbolNoMemory;
        }
        if (count != 0) {
            // The copy carries the name pointers over, so the old array is released without
            // freeing any name.
            std::memcpy(fresh, entries, count * sizeof(Entry));
        }
        zelph::Give(entries, zelph::Tally::Storage);
        entries = fresh;
        capacity = grown;
    }
    std::size_t length = std::strlen(name);
    char* copy = static_cast<char*>(zelph::Take(length + 1, zelph::Tally::Storage));
    // The array may already have grown; count is unchanged, so the extra room simply waits for the
    // next call.
    if (copy == nullptr) {
        return kSymbolNoMemory;
    }
    std::memcpy(copy, name, length + 1);
    entries[count] = Entry{value, copy, type, scope, flags};
    ++count;
    return 0;
}

int32_t CSymbolTable::FindEntry(const char* name, uint32_t type) const {
    if (name == nullptr) {
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].type == type && std::strcmp(entries[i].name, name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

char* CSymbolTable::Find(const char* name, uint32_t type) const {
    int32_t i = FindEntry(name, type);
    return i < 0 ? nullptr : entries[i].value;
}

const char* CSymbolTable::NameAt(uint32_t i) const { return i < count ? entries[i].name : nullptr; }
