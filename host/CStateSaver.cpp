/*
 * Records a grid's origin and active area on construction and writes them back on destruction, so
 * the grid must outlive its saver.
 */
#include "host/CStateSaver.h"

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
        grid->SetActiveArea(grid->TotalArea());
    }
}

CSgStSaver::~CSgStSaver() { Restore(); }

void CSgStSaver::Restore() {
    if (grid == nullptr) {
        return;
    }
    grid->originX = savedOriginX;
    grid->originY = savedOriginY;
    // SetActiveArea clips the saved area to the size the grid has now, not the size it had when
    // saved.
    grid->SetActiveArea(savedArea);
}

CImStSaver::CImStSaver(CSpoolGrid* g, const C2iVector& origin, int wholeImage)
    : CSgStSaver(g, origin, wholeImage) {}

CImStSaver::~CImStSaver() {}
