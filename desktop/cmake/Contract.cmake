# The page's contract (contract/contract.json at the top of the repository)
# generated into ${ORVIK_GENERATED_DIR}/contract before any layer compiles.
# (cmake/Layers.cmake names the generator, ORVIK_CONTRACT_GENERATOR: the
# families of commands are declared from it too.)
set(ORVIK_CONTRACT_DIR ${PROJECT_SOURCE_DIR}/contract)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVIK_CONTRACT_DIR}/contract.json)
execute_process(COMMAND ${Python3_EXECUTABLE} ${ORVIK_CONTRACT_GENERATOR} outputs
  OUTPUT_VARIABLE contract_outputs RESULT_VARIABLE contract_result ERROR_VARIABLE contract_error)
if(NOT contract_result EQUAL 0)
  message(FATAL_ERROR "contract/contract.json: ${contract_error}")
endif()
string(STRIP "${contract_outputs}" contract_outputs)
string(REPLACE "\n" ";" contract_outputs "${contract_outputs}")
list(TRANSFORM contract_outputs PREPEND ${ORVIK_GENERATED_DIR}/)
add_custom_command(
  OUTPUT ${contract_outputs}
  COMMAND ${Python3_EXECUTABLE} ${ORVIK_CONTRACT_GENERATOR} cpp ${ORVIK_GENERATED_DIR}
  DEPENDS ${ORVIK_CONTRACT_DIR}/contract.json ${ORVIK_CONTRACT_GENERATOR}
  COMMENT "Generating the contract's native side"
  VERBATIM)
add_custom_target(orvik_contract DEPENDS ${contract_outputs})
set(ORVIK_CONTRACT_TABLE ${ORVIK_GENERATED_DIR}/contract/command_table.cpp)
