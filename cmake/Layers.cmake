# The layers of the programs' sources: one static library per folder,
# declared bottom-up in the CMakeLists.txt of a source folder (the
# foundation's foundation/src, the console's desktop/src).
#
# orvik_layer(<folder> [FOUNDATION] [GROUP] [DEPS <folder>...] [LIBS <outside library>...])
# defines the library orvik_<folder, "/" as "_"> from the .cpp files of
# the folder (not its subfolders) of the current source folder, linking the
# layers of DEPS, each declared before it, here or in a source folder
# declared earlier. A FOUNDATION builds only on foundations and sees the
# headers of foundations alone; a GROUP (a command group) builds on no other
# group, directly or through another layer; a layer ABOVE_FAMILIES builds on
# every family declared before it.
#
# orvik_families(<folder> FROM <description>) declares a GROUP layer
# <folder>/<family> for every family of commands the contract's description
# names, building on <folder> (the command glue) and on the layers the
# description gives the family; a folder of <folder> that no family names,
# or a family without its folder, fails the configure step.
#
# orvik_layers_done([AFTER <target>...]), once every layer of the source
# folder is declared, gives each of them an include folder of its own: links
# to its headers (every file but the .cpp ones of its folder and of the
# subfolders no other layer holds), under the same paths as in the sources.
# A layer's library hands its include folder to the layers that link it, so
# a file sees the headers of its own layer and of the layers it builds on,
# from the list the linker uses, and no others. With
# ORVIK_LAYER_LINK_CHECKS it also links all of each layer's code, whether
# anything calls it or not, into a program of its own against that list
# alone: a function declared by hand and defined in a layer it does not build
# on is left unresolved there. The layers of the folder build only after the
# AFTER targets (what writes headers they include).
option(ORVIK_LAYER_LINK_CHECKS "Link each layer's whole code against the layers it builds on alone" ON)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ORVIK_CONTRACT_GENERATOR "${CMAKE_CURRENT_LIST_DIR}/../contract/generate.py")

function(orvik_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "FOUNDATION;GROUP;ABOVE_FAMILIES" "" "DEPS;LIBS")
  string(REPLACE "/" "_" name "orvik_${folder}")
  get_property(declared GLOBAL PROPERTY ORVIK_LAYERS)
  if(folder IN_LIST declared)
    message(FATAL_ERROR "layer ${folder} is declared twice")
  endif()
  if(LAYER_ABOVE_FAMILIES)
    get_property(families GLOBAL PROPERTY ORVIK_FAMILY_LAYERS)
    if(NOT families)
      message(FATAL_ERROR "layer ${folder} stands above the families, but none is declared before it")
    endif()
    list(APPEND LAYER_DEPS ${families})
  endif()
  set(below "")
  foreach(dep IN LISTS LAYER_DEPS)
    if(NOT dep IN_LIST declared)
      message(FATAL_ERROR "layer ${folder} builds on ${dep}, which is not declared before it")
    endif()
    get_property(dep_below GLOBAL PROPERTY "ORVIK_LAYER_BELOW_${dep}")
    list(APPEND below ${dep} ${dep_below})
  endforeach()
  list(REMOVE_DUPLICATES below)
  foreach(layer IN LISTS below)
    get_property(is_group GLOBAL PROPERTY "ORVIK_LAYER_GROUP_${layer}")
    get_property(is_foundation GLOBAL PROPERTY "ORVIK_LAYER_FOUNDATION_${layer}")
    if(LAYER_GROUP AND is_group)
      message(FATAL_ERROR "layer ${folder} builds on ${layer}: command groups stand side by side")
    endif()
    if(LAYER_FOUNDATION AND NOT is_foundation)
      message(FATAL_ERROR "layer ${folder} is a foundation but builds on ${layer}, which is none")
    endif()
  endforeach()
  set(tree "${CMAKE_CURRENT_BINARY_DIR}/layer_headers/${name}")
  set_property(GLOBAL APPEND PROPERTY ORVIK_LAYERS ${folder})
  set_property(GLOBAL PROPERTY "ORVIK_LAYER_BELOW_${folder}" ${below})
  set_property(GLOBAL PROPERTY "ORVIK_LAYER_GROUP_${folder}" ${LAYER_GROUP})
  set_property(GLOBAL PROPERTY "ORVIK_LAYER_FOUNDATION_${folder}" ${LAYER_FOUNDATION})
  set_property(GLOBAL PROPERTY "ORVIK_LAYER_ROOT_${folder}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set_property(GLOBAL PROPERTY "ORVIK_LAYER_TREE_${folder}" "${tree}")

  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  add_library(${name} STATIC ${sources})
  foreach(dep IN LISTS LAYER_DEPS)
    string(REPLACE "/" "_" dep_name "orvik_${dep}")
    target_link_libraries(${name} PUBLIC ${dep_name})
  endforeach()
  target_link_libraries(${name} PUBLIC ${LAYER_LIBS})
  target_include_directories(${name} PUBLIC "${tree}")
endfunction()

function(orvik_families folder)
  cmake_parse_arguments(PARSE_ARGV 1 FAMILIES "" "FROM" "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${FAMILIES_FROM}")
  execute_process(COMMAND ${Python3_EXECUTABLE} "${ORVIK_CONTRACT_GENERATOR}" families --description "${FAMILIES_FROM}"
    OUTPUT_VARIABLE described RESULT_VARIABLE failed ERROR_VARIABLE faults)
  if(failed)
    message(FATAL_ERROR "${FAMILIES_FROM}: ${faults}")
  endif()
  string(STRIP "${described}" described)
  string(REPLACE "\n" ";" described "${described}")
  set(names "")
  foreach(line IN LISTS described)
    string(REPLACE " " ";" words "${line}")
    list(POP_FRONT words family)
    list(APPEND names ${family})
    if(NOT IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${family}")
      message(FATAL_ERROR "family ${family} of ${FAMILIES_FROM} has no folder ${folder}/${family}")
    endif()
    orvik_layer(${folder}/${family} GROUP DEPS ${folder} ${words})
    set_property(GLOBAL APPEND PROPERTY ORVIK_FAMILY_LAYERS ${folder}/${family})
  endforeach()
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}/${folder}"
    "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${entry}" AND NOT entry IN_LIST names)
      message(FATAL_ERROR "${folder}/${entry} is no family of ${FAMILIES_FROM}: describe the family there, or move the folder")
    endif()
  endforeach()
endfunction()

# The layers declared in the current source folder, bottom-up.
function(orvik_layers_here out_var)
  get_property(all GLOBAL PROPERTY ORVIK_LAYERS)
  set(here "")
  foreach(folder IN LISTS all)
    get_property(root GLOBAL PROPERTY "ORVIK_LAYER_ROOT_${folder}")
    if(root STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      list(APPEND here ${folder})
    endif()
  endforeach()
  set(${out_var} "${here}" PARENT_SCOPE)
endfunction()

# The declared folder holding the folder `dir`, the longest one ("" outside all).
function(orvik_layer_owner dir layers out_var)
  set(best "")
  foreach(folder IN LISTS layers)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" best_length)
    if((dir STREQUAL folder OR dir MATCHES "^${folder}/") AND length GREATER best_length)
      set(best "${folder}")
    endif()
  endforeach()
  set(${out_var} "${best}" PARENT_SCOPE)
endfunction()

function(orvik_layers_done)
  cmake_parse_arguments(PARSE_ARGV 0 DONE "" "" "AFTER")
  orvik_layers_here(layers)
  set(link_main "${CMAKE_CURRENT_BINARY_DIR}/layer_headers/link_check_main.cpp")
  file(CONFIGURE OUTPUT "${link_main}" CONTENT "int main() { return 0; }\n")
  foreach(folder IN LISTS layers)
    string(REPLACE "/" "_" name "orvik_${folder}")
    get_property(tree GLOBAL PROPERTY "ORVIK_LAYER_TREE_${folder}")
    file(REMOVE_RECURSE "${tree}")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
      "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*")
    foreach(file IN LISTS files)
      get_filename_component(dir "${file}" DIRECTORY)
      orvik_layer_owner("${dir}" "${layers}" owner)
      if(file MATCHES "\\.cpp$" OR NOT owner STREQUAL folder)
        continue()
      endif()
      get_filename_component(link_dir "${tree}/${file}" DIRECTORY)
      file(MAKE_DIRECTORY "${link_dir}")
      file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${file}" "${tree}/${file}" SYMBOLIC)
    endforeach()
    file(MAKE_DIRECTORY "${tree}")
    foreach(target IN LISTS DONE_AFTER)
      add_dependencies(${name} ${target})
    endforeach()
    if(ORVIK_LAYER_LINK_CHECKS)
      add_executable(${name}_links "${link_main}")
      target_link_libraries(${name}_links PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
      # Only the link matters: no symbols kept.
      target_link_options(${name}_links PRIVATE -s)
    endif()
  endforeach()
endfunction()

# Once everything is declared: a foundation sees its own headers and,
# through what it links, those of the foundations below it; any other
# folder handed to it (a program's sources or generated headers) is refused.
function(orvik_foundations_see_foundations)
  get_property(all GLOBAL PROPERTY ORVIK_LAYERS)
  foreach(folder IN LISTS all)
    get_property(is_foundation GLOBAL PROPERTY "ORVIK_LAYER_FOUNDATION_${folder}")
    if(NOT is_foundation)
      continue()
    endif()
    string(REPLACE "/" "_" name "orvik_${folder}")
    get_property(tree GLOBAL PROPERTY "ORVIK_LAYER_TREE_${folder}")
    get_target_property(seen ${name} INCLUDE_DIRECTORIES)
    get_target_property(handed ${name} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS seen handed)
      if(dir AND NOT dir STREQUAL tree)
        message(FATAL_ERROR "layer ${folder} is a foundation but sees ${dir}: a foundation sees the headers of foundations alone")
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL orvik_foundations_see_foundations)
