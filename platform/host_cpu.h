// Which vector units the host's processor has, for the loops that have forms
// for several (the card's mixer and line output, the resampler). Read from
// what the C library found when the program started where it says (glibc
// 2.33 and later): GCC's own check runs a dozen CPUID instructions at every
// start, each a trip out to the hypervisor in a virtual machine, about 75 µs
// in all, 2 % of a short render. Not part of the emulated PC: the host's.
#pragma once

namespace glassmag::platform {

enum class HostCpuFeature { kSsse3, kAvx, kAvx2, kAvx512f, kAvx512bw };

// False for every feature on a processor that is not x86.
bool HostHas(HostCpuFeature feature);

}  // namespace glassmag::platform
