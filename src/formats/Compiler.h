#pragma once
// The compiler extensions the program uses, under names of its own, so that
// another compiler (MSVC for a Windows build) needs only this file changed.

#if defined(__GNUC__) || defined(__clang__)
// printf-style checking of a function's format (argument `fmt`, its values from `first`).
#define VIRKO_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))
// A hint that `address` will be read soon; it reads nothing itself.
#define VIRKO_PREFETCH(address) __builtin_prefetch(address)
#else
#define VIRKO_PRINTF_FORMAT(fmt, first)
#define VIRKO_PREFETCH(address) ((void)(address))
#endif

// Built with AddressSanitizer, whose shadow memory a limit on the address space would break.
#if defined(__SANITIZE_ADDRESS__)
#define VIRKO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIRKO_ADDRESS_SANITIZER 1
#endif
#endif

// A loop over many numbers compiled twice, for the baseline and for the
// wider vectors of AVX2, the one the processor has chosen when the program
// starts: a Debian package is built for the baseline only.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && defined(__linux__) && !defined(__AVX2__)
#define VIRKO_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define VIRKO_WIDE_VECTORS
#endif
