// Symbols the plug-in library shows to its host; everything else stays hidden.
#pragma once

#define SOLVENDRA_FILTER_EXPORT __attribute__((visibility("default")))
