// Test fixtures: shape files and palettes built in the test from readable parts.
#pragma once
