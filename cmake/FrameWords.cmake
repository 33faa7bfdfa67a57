# The words of every stream kind's frames (contract/contract.json, "streams"),
# generated into one header before anything that includes it compiles: the
# console's layers and the interview service link orvik_frame_words; the
# foundation does not see it.
set(ORVIK_FRAME_WORDS_DIR "${PROJECT_BINARY_DIR}/frame_words")
execute_process(COMMAND ${Python3_EXECUTABLE} "${ORVIK_CONTRACT_GENERATOR}" check
  RESULT_VARIABLE words_failed ERROR_VARIABLE words_faults)
if(words_failed)
  message(FATAL_ERROR "contract/contract.json: ${words_faults}")
endif()
add_custom_command(
  OUTPUT "${ORVIK_FRAME_WORDS_DIR}/contract/frames.h"
  COMMAND ${Python3_EXECUTABLE} "${ORVIK_CONTRACT_GENERATOR}" words "${ORVIK_FRAME_WORDS_DIR}"
  DEPENDS "${PROJECT_SOURCE_DIR}/contract/contract.json" "${ORVIK_CONTRACT_GENERATOR}"
  COMMENT "Generating the frames' words"
  VERBATIM)
add_custom_target(orvik_frame_words_header DEPENDS "${ORVIK_FRAME_WORDS_DIR}/contract/frames.h")
add_library(orvik_frame_words INTERFACE)
target_include_directories(orvik_frame_words INTERFACE "${ORVIK_FRAME_WORDS_DIR}")
add_dependencies(orvik_frame_words orvik_frame_words_header)
