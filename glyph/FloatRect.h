// A rectangle of float destination coordinates, top, left, bottom, right.
#pragma once

struct CfRect {
    float top = 0.0f;
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
};
