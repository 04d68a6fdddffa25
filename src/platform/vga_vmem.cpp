// Fallback for vmem_device: a machine that gives the string operations direct access to its VGA
// defines vmem_device itself, and that definition takes the place of this one at link time.
#include "platform/vmem.h"

__attribute__((weak)) Vga* vmem_device() { return nullptr; }
