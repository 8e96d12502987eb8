#pragma once
// What a selection window shows of its monitor: the picture at half its size, each pixel the mean
// of the two by two it stands for. Shown at full size it is the frozen screen softly blurred, as
// the selection page's dimming asks, and it is a quarter of the pixels to encode, move and decode.
#include "capture/area_capture.h"

namespace zorvek::capture {

// Width and height are halved, rounding up (an odd last column or row stands for itself).
MonitorImage half_size(const MonitorImage& picture);

}  // namespace zorvek::capture
