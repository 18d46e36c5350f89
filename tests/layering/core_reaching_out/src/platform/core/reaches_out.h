// A core header that reaches other engine services in the three spellings the layering check
// must catch (tests/layering/CMakeLists.txt runs the check over this folder).
#pragma once

#include <platform/physics/physics.h>

#include "../audio/audio.h"
#include "platform/core/log.h"
#include "platform/render/rendering.h"
