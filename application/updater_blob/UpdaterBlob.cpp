/*
 * Embeds the updater program in read-only data and hands it out as a view without copying it.
 */
#include "application/updater_blob/UpdaterBlob.h"

// The assembler includes the file at build time between two symbols.
asm(".section .rodata.vantor_updater, \"a\"\n"
    ".balign 16\n"
    ".globl vantor_updater_program_start\n"
    "vantor_updater_program_start:\n"
    ".incbin \"" UPDATER_PROGRAM_FILE
    "\"\n"
    ".globl vantor_updater_program_end\n"
    "vantor_updater_program_end:\n"
    ".previous\n");

extern "C" const char vantor_updater_program_start[];
extern "C" const char vantor_updater_program_end[];

namespace bootstrap {

std::string_view updaterProgram() {
    // The length is the distance between the two symbols, so zero bytes inside the program do not
    // cut it short.
    return std::string_view(
        vantor_updater_program_start,
        static_cast<std::size_t>(vantor_updater_program_end - vantor_updater_program_start));
}

}  // namespace bootstrap
