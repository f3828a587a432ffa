// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// CV_ROW_LOOP marks a function whose loops over a row of pixels are written
// for the compiler's vectoriser (fixed blocks, no branches, no aliasing).
// Where the compiler and the binary format allow it, the compiler also makes
// a copy of the function for processors with 256-bit vectors, and the copy to
// run is chosen once, when the program is loaded; elsewhere the mark is empty
// and the plain vector code of the target is used.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__)
#define CV_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define CV_ROW_LOOP
#endif
