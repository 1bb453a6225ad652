// Navigators give direct access to the pixels of an area of a grid while they
// hold the grid locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/CSpoolGrid.h"
#include "host/CiRect.h"

class ZELPH_API CNavigator {
public:
    virtual ~CNavigator();

    // True when the navigator has pixels to give and holds its grid locked.
    bool IsValid() const;

    uint8_t* Row(int32_t r) const { return first + static_cast<ptrdiff_t>(r) * pitch; }

    CNavigator(const CNavigator&) = delete;
    CNavigator& operator=(const CNavigator&) = delete;

    CSpoolGrid* grid = nullptr; // 0x04
    uint8_t* first = nullptr;   // 0x08 first pixel of the area
    uint32_t access = 0;        // 0x0C 0 read, 1 write
    uint32_t locked = 0;        // 0x10
    int32_t pitch = 0;          // 0x14 bytes from one row to the next
    uint32_t width = 0;         // 0x18 of the area
    uint32_t height = 0;        // 0x1C of the area
    int32_t lastColumn = -1;    // 0x20 width - 1
    int32_t lastRow = -1;       // 0x24 height - 1

protected:
    CNavigator();
    void Release();
};

class ZELPH_API CImNavigator : public CNavigator {
public:
    // Covers area (clipped to the grid), or the grid's active area when area
    // is null. Invalid when the grid is null, has no pixels or the area is empty.
    CImNavigator(CSpoolGrid* image, const CiRect* area, int write, uint32_t reserved,
                 void* reserved2);
    ~CImNavigator() override;
};

#if ZELPH_LAYOUT_32
static_assert(offsetof(CNavigator, first) == 0x08, "navigator first pixel at 0x08");
static_assert(offsetof(CNavigator, pitch) == 0x14, "navigator pitch at 0x14");
static_assert(offsetof(CNavigator, width) == 0x18, "navigator width at 0x18");
static_assert(offsetof(CNavigator, height) == 0x1C, "navigator height at 0x1C");
static_assert(offsetof(CNavigator, lastColumn) == 0x20, "navigator last column at 0x20");
static_assert(offsetof(CNavigator, lastRow) == 0x24, "navigator last row at 0x24");
#endif
