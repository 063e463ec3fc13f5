# The environment Morvane runs in: sourced by its launcher and by the
# benchmarks that time its work as it runs.
#
# malloc asks for transparent huge pages for its heap (where the system gives
# them on request): a conversion builds whole-model caches of millions of small
# objects, and on 4 KiB pages the first touch of each page costs a fault,
# which on a virtual machine is dear.
#
# malloc also keeps what is freed for the next allocations instead of handing
# it back to the system: every model's caches and every update step's tables
# are freed and built again, and memory handed back and asked for anew is
# zeroed by the kernel each time. Blocks up to 32 MiB come from the heap for
# the same reason, where they would otherwise be mapped and unmapped singly.
# The peak stays what the largest model or step needs.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1:glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=33554432"
