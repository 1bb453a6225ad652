// Engine images: grids that own their pixel storage, created through the
// application's spool system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/CSpoolGrid.h"

class CSpoolSys;

// Resource type of images: the four characters 'IMAG'.
constexpr uint32_t kCImageResType = 0x494D4147;

struct CResRef {
    uint32_t type;
    uint32_t id;
    uint32_t flags;
    CResRef(uint32_t t, uint32_t i, uint32_t f) : type(t), id(i), flags(f) {}
};

struct CImResRef : CResRef {
    CImResRef(uint32_t t, uint32_t i, uint32_t f) : CResRef(t, i, f) {}
};

// Reference to backing storage; -1, -1 asks for fresh private memory.
struct CSmRef {
    int32_t id1;
    int32_t id2;
    CSmRef(int32_t a, int32_t b) : id1(a), id2(b) {}
};

class CImage;
typedef void* (*CImStorageProc)(CImage* image, uint32_t bytes);
typedef int32_t (*CSpoolCFProc)(CSpoolGrid* grid, uint32_t event);

struct CSuParms {
    uint32_t flags;
    CResRef resource;
    CSmRef storage;
    CImStorageProc storageProc;
    CSpoolCFProc spoolProc;
    uint32_t maxBytes; // largest pixel storage the image may take
    CSuParms(uint32_t f, const CResRef& r, const CSmRef& s, CImStorageProc sp, CSpoolCFProc cf,
             uint32_t limit)
        : flags(f), resource(r), storage(s), storageProc(sp), spoolProc(cf), maxBytes(limit) {}
};

struct CImParms : CSuParms {
    using CSuParms::CSuParms;
};

struct CImCreation {
    CSpoolSys* spoolSys;
    uint32_t width;
    uint32_t height;
    CImCreation(CSpoolSys* sys, uint32_t w, uint32_t h) : spoolSys(sys), width(w), height(h) {}
};

class ZELPH_API CSpoolSys {
public:
    // Creation/free notification hook of spooled surfaces; images pass it on.
    static int32_t SSCFProc(CSpoolGrid* grid, uint32_t event);
    uint32_t liveImages = 0;
};

class ZELPH_API CSpoolMem {
public:
    // True when image's spool memory is set up (pixels may still be absent for a 0 by 0 image).
    static bool IsValid(const CSpoolGrid* image);
};

class ZELPH_API CImage : public CSpoolGrid {
public:
    // On failure the image exists but its ready byte is 0 and it is not valid.
    CImage(const CImCreation& creation, const CImParms& parms);
    ~CImage() override;

    // New pixel storage of w by h; the contents are not kept (all 0).
    // Returns 0 on success, 9 on failure, which leaves the image as it was.
    int32_t Resize(uint32_t w, uint32_t h, uint32_t reserved1, uint32_t reserved2,
                   uint32_t reserved3);

    // Sets every pixel to value.
    void SetIVs(uint32_t value);

    // Default storage procedure: fresh zeroed memory, or null. The image
    // releases its pixels as engine storage, so any other procedure must
    // hand out what this one returns.
    static void* StorageP(CImage* image, uint32_t bytes);

    // Convenience for host programs: a valid image of w by h pixels, all 0, or
    // null when it cannot be made.
    static CImage* New(uint32_t w, uint32_t h);

private:
    friend class CSpoolMem;

    void* spoolRecord = nullptr;
    CImStorageProc storageProc = nullptr;
    uint32_t maxBytes = 0;
};

// One pixel: colour bytes 0..2, alpha in byte 3.
struct CImVector {
    uint8_t c0;
    uint8_t c1;
    uint8_t c2;
    uint8_t a;
    void Set(uint8_t alpha, uint8_t byte2, uint8_t byte1, uint8_t byte0) {
        c0 = byte0;
        c1 = byte1;
        c2 = byte2;
        a = alpha;
    }
};
static_assert(sizeof(CImVector) == 4, "a pixel is 4 bytes");
