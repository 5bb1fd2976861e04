// Loops the compiler vectorises by itself, built once per vector width and picked at load time
// for the processor it runs on; each build computes the same bytes.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define QUORV_WIDE_LOOPS __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define QUORV_WIDE_LOOPS
#endif
