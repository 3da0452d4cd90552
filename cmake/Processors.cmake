# The Linux processors that the project builds for, each with its folder of
# libraries and its C library's loader there. Each but this machine's
# (x86_64) has a manylinux wheel, which bookworm's cross compiler builds, and
# a Debian architecture, which names its packages in sources.lock.
include_guard(GLOBAL)
set(ELDERPATH_OTHER_PROCESSORS i686 aarch64)
set(ELDERPATH_PROCESSOR_x86_64_LIBRARIES x86_64-linux-gnu)
set(ELDERPATH_PROCESSOR_x86_64_LOADER ld-linux-x86-64.so.2)
set(ELDERPATH_PROCESSOR_i686_LIBRARIES i386-linux-gnu)
set(ELDERPATH_PROCESSOR_i686_LOADER ld-linux.so.2)
set(ELDERPATH_PROCESSOR_i686_COMPILER i686-linux-gnu-g++-12)
set(ELDERPATH_PROCESSOR_i686_ARCHITECTURE i386)
set(ELDERPATH_PROCESSOR_aarch64_LIBRARIES aarch64-linux-gnu)
set(ELDERPATH_PROCESSOR_aarch64_LOADER ld-linux-aarch64.so.1)
set(ELDERPATH_PROCESSOR_aarch64_COMPILER aarch64-linux-gnu-g++-12)
set(ELDERPATH_PROCESSOR_aarch64_ARCHITECTURE arm64)
