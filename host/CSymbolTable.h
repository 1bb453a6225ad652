// Named, typed values registered by modules and looked up by the engine.
#pragma once

#include <cstdint>

#include "host/ZelphApi.h"

class ZELPH_API CSymbolTable {
public:
    CSymbolTable();
    ~CSymbolTable();

    // Registers value under name with a four-character type code. The two
    // trailing arguments are scope and flags of the engine; modules pass 0.
    // Returns 0 on success, non-zero when the symbol cannot be stored
    // (a name already registered with the same type, null name, or no
    // memory). The same name may be registered once per type.
    int32_t AddSymbol(char* value, const char* name, uint32_t type, uint32_t scope, uint32_t flags);

    // AddSymbol's non-zero results. A planned failure (HostFaults) reports
    // kSymbolNoMemory, as a real shortage would.
    enum : int32_t { kSymbolNoMemory = 1, kSymbolBadName = 2, kSymbolDuplicate = 3 };

    // Value registered under name with that type, or null.
    char* Find(const char* name, uint32_t type) const;
    uint32_t Count() const { return count; }
    // Name of entry i in registration order (i < Count()).
    const char* NameAt(uint32_t i) const;

    CSymbolTable(const CSymbolTable&) = delete;
    CSymbolTable& operator=(const CSymbolTable&) = delete;

private:
    struct Entry;
    int32_t FindEntry(const char* name, uint32_t type) const; // index, or -1

    Entry* entries;
    uint32_t count;
    uint32_t capacity;
};
