#include "host/CStateSaver.h"

#include "host/GridMath.h"

CSgStSaver::CSgStSaver(CSpoolGrid* g, const C2iVector& origin, int wholeImage)
    : grid(g), savedOriginX(0), savedOriginY(0) {
    if (grid == nullptr) {
        return;
    }
    savedOriginX = grid->originX;
    savedOriginY = grid->originY;
    savedArea = grid->activeArea;
    // A flag: only its low byte counts.
    if ((wholeImage & 0xFF) != 0) {
        grid->originX = origin.x;
        grid->originY = origin.y;
        // What SetActiveArea does, without the call through the engine's
        // export table: savers open and close around every glyph drawn.
        grid->activeArea = zelph::ClipToGrid(*grid, grid->TotalArea());
    }
}

CSgStSaver::~CSgStSaver() { Restore(); }

void CSgStSaver::Restore() {
    if (grid == nullptr) {
        return;
    }
    grid->originX = savedOriginX;
    grid->originY = savedOriginY;
    grid->activeArea = zelph::ClipToGrid(*grid, savedArea);
}

CImStSaver::CImStSaver(CSpoolGrid* g, const C2iVector& origin, int wholeImage)
    : CSgStSaver(g, origin, wholeImage) {}

CImStSaver::~CImStSaver() {}
