#pragma once
// The box reader moved down to the movie layer, where the assembler shares it.
#include "platform/mp4/MovieStructure.h"
