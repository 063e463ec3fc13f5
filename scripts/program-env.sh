# The environment Morvane runs in: sourced by its launcher and by the
# benchmarks that time its work as it runs.
#
# malloc asks for transparent huge pages for its heap (where the system gives
# them on request): a conversion builds whole-model caches of millions of small
# objects, and on 4 KiB pages the first touch of each page costs a fault,
# which on a virtual machine is dear.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
