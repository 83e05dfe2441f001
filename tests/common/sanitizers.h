#pragma once

// Which sanitizer a test program is built with, asked the same way under
// gcc (which defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__) and
// clang (which answers __has_feature instead).
//   HB_UNDER_ASAN             AddressSanitizer
//   HB_UNDER_TSAN             ThreadSanitizer
//   HB_SANITIZER_OWNS_MALLOC  a sanitizer's runtime provides malloc and its
//                             family: they must not be replaced, and memory
//                             it hands out never goes to the C library

#if defined(__SANITIZE_ADDRESS__)
#define HB_UNDER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define HB_UNDER_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(HB_UNDER_ASAN)
#define HB_UNDER_ASAN 1
#endif
#if __has_feature(thread_sanitizer) && !defined(HB_UNDER_TSAN)
#define HB_UNDER_TSAN 1
#endif
#if __has_feature(memory_sanitizer)
#define HB_UNDER_MSAN 1
#endif
#endif

#if defined(HB_UNDER_ASAN) || defined(HB_UNDER_TSAN) || defined(HB_UNDER_MSAN)
#define HB_SANITIZER_OWNS_MALLOC 1
#endif
