#pragma once

// Brackets code compiled for AVX2 inside an otherwise baseline file. gcc takes a target pragma; clang
// ignores that pragma (its intrinsics then fail to inline) and takes the target as an attribute on
// every function of the region instead. Either way nothing outside the region changes.
#if defined(__clang__)
 #define SAREX_AVX2_REGION_BEGIN _Pragma ("clang attribute push (__attribute__ ((target (\"avx2\"))), apply_to = function)")
 #define SAREX_AVX2_REGION_END _Pragma ("clang attribute pop")
#else
 #define SAREX_AVX2_REGION_BEGIN _Pragma ("GCC push_options") _Pragma ("GCC target (\"avx2\")")
 #define SAREX_AVX2_REGION_END _Pragma ("GCC pop_options")
#endif
