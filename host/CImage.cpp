/*
 * Creates, resizes and destroys images whose pixels and bookkeeping record both come from engine
 * storage. Construction attaches the record, notifies the spool procedure, counts the image as
 * live and only then asks Resize for pixels. A failure on the way leaves an object that IsValid
 * rejects, and the destructor undoes just the steps that were reached.
 */
#include "host/CImage.h"

#include <cstdint>

#include "host/CAppl.h"
#include "host/EngineMemory.h"

namespace {

// What the engine keeps about an image in its spool system.
struct SpoolRecord {
    CSpoolSys* spoolSys;
    CResRef resource;
    CSmRef storage;
    CSpoolCFProc notify;
    uint32_t flags;
    bool counted; // included in the spool system's liveImages
};

constexpr int32_t kResizeFailed = 9;

// Events passed to an image's spool procedure.
constexpr uint32_t kSpoolCreated = 1;
constexpr uint32_t kSpoolFreed = 2;

} // namespace

int32_t CSpoolSys::SSCFProc(CSpoolGrid*, uint32_t) { return 0; }

bool CSpoolMem::IsValid(const CSpoolGrid* image) {
    // The cast gives null for a null pointer or a grid that is not an image, so both count as
    // invalid.
    const CImage* im = dynamic_cast<const CImage*>(image);
    return im != nullptr && im->ready != 0 && im->spoolRecord != nullptr;
}

CImage::CImage(const CImCreation& creation, const CImParms& parms)
    : storageProc(parms.storageProc != nullptr ? parms.storageProc : &CImage::StorageP),
      maxBytes(parms.maxBytes) {
    activeArea = TotalArea();
    // Only image resources may be spooled as images.
    if (creation.spoolSys == nullptr || parms.resource.type != kCImageResType) {
        return;
    }
    if (!zelph::Attempt(zelph::Operation::Allocation)) {
        return;
    }
    SpoolRecord* record =
        static_cast<SpoolRecord*>(zelph::Take(sizeof(SpoolRecord), zelph::Tally::Storage));
    if (record == nullptr) {
        return;
    }
    *record = SpoolRecord{creation.spoolSys, parms.resource, parms.storage,
                          parms.spoolProc,   parms.flags,    false};
    // Must precede Resize, which refuses an image without a record; the destructor also frees the
    // record through this pointer.
    spoolRecord = record;
    // A nonzero answer stops creation with counted still false, so the destructor sends the freed
    // event but leaves liveImages alone.
    if (record->notify != nullptr && record->notify(this, kSpoolCreated) != 0) {
        return;
    }
    record->counted = true;
    ++creation.spoolSys->liveImages;
    ready = 1;
    // A 0 by 0 image skips Resize and stays ready without pixels.
    if ((creation.width != 0 || creation.height != 0) &&
        Resize(creation.width, creation.height, 0, 0, 0) != 0) {
        ready = 0;
    }
}

CImage::~CImage() {
    if (pixels != nullptr) {
        zelph::Give(pixels, zelph::Tally::Storage);
        pixels = nullptr;
    }
    SpoolRecord* record = static_cast<SpoolRecord*>(spoolRecord);
    if (record != nullptr) {
        if (record->notify != nullptr) {
            record->notify(this, kSpoolFreed);
        }
        if (record->counted) {
            --record->spoolSys->liveImages;
        }
        zelph::Give(record, zelph::Tally::Storage);
        spoolRecord = nullptr;
    }
}

int32_t CImage::Resize(uint32_t w, uint32_t h, uint32_t, uint32_t, uint32_t) {
    if (!zelph::Attempt(zelph::Operation::Resize)) {
        return kResizeFailed;
    }
    // A locked image has navigators pointing into its pixels.
    if (spoolRecord == nullptr || lockCount != 0) {
        return kResizeFailed;
    }
    // Keeps the pitch within int32_t: the widest row, 536870911 pixels, takes 2147483644 bytes.
    // The 64-bit product below cannot overflow either.
    if (w > INT32_MAX / 4 || h > INT32_MAX) {
        return kResizeFailed;
    }
    uint64_t bytes = static_cast<uint64_t>(w) * h * 4;
    // maxBytes 0 sets no limit of its own; the storage procedure still takes
    // a 32-bit size.
    uint64_t limit = maxBytes != 0 ? maxBytes : UINT32_MAX;
    // The limit is inclusive: with maxBytes 1000, 10 by 25 pixels (1000 bytes) pass and 16 by 16
    // (1024) fail.
    if (bytes > limit || bytes > SIZE_MAX) {
        return kResizeFailed;
    }
    void* fresh = nullptr;
    if (bytes != 0) {
        // Taken before the old pixels are released, so a failure changes nothing; both blocks
        // exist for a moment.
        fresh = storageProc(this, static_cast<uint32_t>(bytes));
        if (fresh == nullptr) {
            return kResizeFailed;
        }
    }
    if (pixels != nullptr) {
        zelph::Give(pixels, zelph::Tally::Storage);
    }
    pixels = static_cast<uint8_t*>(fresh);
    width = w;
    height = h;
    pitch = static_cast<int32_t>(w * 4);
    depth = 4;
    activeArea = TotalArea();
    return 0;
}

void CImage::SetIVs(uint32_t value) {
    if (pixels == nullptr) {
        return;
    }
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t* row = PixelAt(0, static_cast<int32_t>(y));
        for (uint32_t x = 0; x < width; ++x) {
            row[x] = value;
        }
    }
}

void* CImage::StorageP(CImage*, uint32_t bytes) {
    return zelph::Take(bytes, zelph::Tally::Storage);
}

CImage* CImage::New(uint32_t w, uint32_t h) {
    CImParms parms(0, CImResRef(kCImageResType, 0, 1), CSmRef(-1, -1), &CImage::StorageP,
                   &CSpoolSys::SSCFProc, UINT32_MAX);
    CImage* image = new CImage(CImCreation(CAppl::Appl()->spoolSys, w, h), parms);
    if (image == nullptr) {
        return nullptr;
    }
    // The constructor cannot report failure, so it is detected here; the delete also returns the
    // record and the live count.
    if (!CSpoolMem::IsValid(image)) {
        delete image;
        return nullptr;
    }
    return image;
}
