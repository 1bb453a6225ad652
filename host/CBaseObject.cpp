/*
 * Object memory is taken and given back under the same tally, and Attempt can refuse a request
 * before any is taken.
 */
#include "host/CBaseObject.h"

#include "host/EngineMemory.h"

CBaseObject::CBaseObject() {}

CBaseObject::~CBaseObject() {}

void* CBaseObject::operator new(std::size_t bytes) noexcept {
    if (!zelph::Attempt(zelph::Operation::Allocation)) {
        return nullptr;
    }
    return zelph::Take(bytes == 0 ? 1 : bytes, zelph::Tally::Object);
}

void CBaseObject::operator delete(void* p) noexcept { zelph::Give(p, zelph::Tally::Object); }
