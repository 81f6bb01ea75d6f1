#include "platform/host_cpu.h"

#include <cstdlib>  // the C library's own macros (__GLIBC__), before they are asked about

#if defined(__x86_64__) || defined(__i386__)
// The header is C's (_Bool), which clang's C++ does not take: clang builds
// ask the compiler's own check.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33)) && !defined(__clang__)
#include <sys/platform/x86.h>
#define GLASSMAG_GLIBC_CPU_FEATURES 1
#endif
#endif

namespace glassmag::platform {

bool HostHas(HostCpuFeature feature) {
#if defined(GLASSMAG_GLIBC_CPU_FEATURES)
  // "Active": the processor has it and the system saves its registers.
  switch (feature) {
    case HostCpuFeature::kSsse3:
      return CPU_FEATURE_ACTIVE(SSSE3);
    case HostCpuFeature::kAvx:
      return CPU_FEATURE_ACTIVE(AVX);
    case HostCpuFeature::kAvx2:
      return CPU_FEATURE_ACTIVE(AVX2);
    case HostCpuFeature::kAvx512f:
      return CPU_FEATURE_ACTIVE(AVX512F);
    case HostCpuFeature::kAvx512bw:
      return CPU_FEATURE_ACTIVE(AVX512BW);
  }
  return false;
#elif defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();  // may run before the library's own constructor
  switch (feature) {
    case HostCpuFeature::kSsse3:
      return __builtin_cpu_supports("ssse3");
    case HostCpuFeature::kAvx:
      return __builtin_cpu_supports("avx");
    case HostCpuFeature::kAvx2:
      return __builtin_cpu_supports("avx2");
    case HostCpuFeature::kAvx512f:
      return __builtin_cpu_supports("avx512f");
    case HostCpuFeature::kAvx512bw:
      return __builtin_cpu_supports("avx512bw");
  }
  return false;
#else
  (void)feature;
  return false;
#endif
}

}  // namespace glassmag::platform
