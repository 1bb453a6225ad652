// Savers that record a grid's origin and active area and restore them when
// they end, so that code can put a grid into a temporary state safely.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/C2Vector.h"
#include "host/CSpoolGrid.h"
#include "host/CiRect.h"

class ZELPH_API CSgStSaver {
public:
    // Records grid's current origin and active area. With wholeImage 1 the grid
    // is then put into its whole-image state: origin = the given origin, active
    // area = total area. A null grid records nothing and restores nothing.
    CSgStSaver(CSpoolGrid* grid, const C2iVector& origin, int wholeImage);
    virtual ~CSgStSaver();

    // Puts the recorded origin and active area back (also done when the saver ends).
    void Restore();

    CSgStSaver(const CSgStSaver&) = delete;
    CSgStSaver& operator=(const CSgStSaver&) = delete;

    CSpoolGrid* grid;     // 0x04
    int32_t savedOriginX; // 0x08
    int32_t savedOriginY; // 0x0C
    CiRect savedArea;     // 0x10
};

class ZELPH_API CImStSaver : public CSgStSaver {
public:
    CImStSaver(CSpoolGrid* grid, const C2iVector& origin, int wholeImage);
    ~CImStSaver() override;
};

#if ZELPH_LAYOUT_32
static_assert(offsetof(CSgStSaver, grid) == 0x04, "saver grid at 0x04");
static_assert(offsetof(CSgStSaver, savedOriginX) == 0x08, "saved origin x at 0x08");
static_assert(offsetof(CSgStSaver, savedOriginY) == 0x0C, "saved origin y at 0x0C");
static_assert(offsetof(CSgStSaver, savedArea) == 0x10, "saved area at 0x10");
#endif
