// Every scene of the show, for the main program: each comes as Begin, Frame and End procedures
// (the pictures as the steps the timeline calls between orders).
#pragma once

#include "scenes/dots_balls.h"
#include "scenes/dots_sphere.h"
#include "scenes/flames.h"
#include "scenes/greetings.h"
#include "scenes/pictures.h"
#include "scenes/stars.h"
#include "scenes/tunnel.h"
#include "scenes/wire.h"
