#include "person/PersonModelBytes.h"

// The bytes come in through the assembler: a C++ initialiser of 2.8 MB would cost the
// compiler far more than the file is worth. ELF and PE name their read-only sections
// differently, and PE's assembler has no section stack: there the block returns to
// .text, where the compiler stands at the top of a file.
#if defined(_WIN32)
#define NOX_MODEL_SECTION_BEGIN ".section .rdata,\"dr\"\n"
#define NOX_MODEL_SECTION_END ".text\n"
#else
#define NOX_MODEL_SECTION_BEGIN ".pushsection .rodata,\"a\",@progbits\n"
#define NOX_MODEL_SECTION_END ".popsection\n"
#endif

__asm__(NOX_MODEL_SECTION_BEGIN
        ".balign 16\n"
        "nox_person_model_begin:\n"
        ".incbin \"" NOX_PERSON_MODEL_PATH
        "\"\n"
        "nox_person_model_end:\n"
        ".byte 0\n" NOX_MODEL_SECTION_END);

// Local labels of the block above; their addresses are taken through asm names.
extern "C" const uint8_t nox_person_model_begin_ref[] __asm__("nox_person_model_begin");
extern "C" const uint8_t nox_person_model_end_ref[] __asm__("nox_person_model_end");

namespace person {

ModelBytes EmbeddedModelBytes() {
  return {nox_person_model_begin_ref,
          static_cast<size_t>(nox_person_model_end_ref - nox_person_model_begin_ref)};
}

const char* EmbeddedModelSha256() { return NOX_PERSON_MODEL_SHA256; }

}  // namespace person
