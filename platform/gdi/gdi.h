// The drawing layer in one include.
#pragma once

#include "platform/gdi/bitmap_file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/region.h"
#include "platform/gdi/text.h"
#include "platform/gdi/window_paint.h"
