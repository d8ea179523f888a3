# Helpers shared by the folders. A product library is built once per variant where its code sees
# the generated interface header or the variant, which differ between the URL-file and the
# spreadsheet build; the areas below see neither and are compiled once for both.

set(TALVEX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# Areas whose code is the same in every variant. Their libraries have no generated header on the
# include path (including it fails to compile), and configuring fails when one of their files
# names the variant. An area here depends only on areas here.
set(TALVEX_VARIANT_FREE_AREAS win log framework seal policy)

# talvex_add_library(<area> SOURCES <files...> [DEPS <areas...>] [SYSTEM_LIBS <libs...>])
# makes talvex_<area>_<variant> for each variant (for a variant-free area, a name for the one
# library talvex_<area> with the variant's identifiers).
function(talvex_add_library area)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SYSTEM_LIBS" ${ARGN})
  if(area IN_LIST TALVEX_VARIANT_FREE_AREAS)
    talvex_add_variant_free_library(${area} "${ARG_SOURCES}" "${ARG_DEPS}" "${ARG_SYSTEM_LIBS}")
    return()
  endif()
  foreach(variant IN LISTS TALVEX_VARIANTS)
    set(target talvex_${area}_${variant})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${TALVEX_GENERATED_DIR}/${variant})
    target_link_libraries(${target} PUBLIC talvex_options talvex_ids_${variant})
    if(variant STREQUAL "sheet")
      target_compile_definitions(${target} PUBLIC TALVEX_SPREADSHEET=1)
    endif()
    foreach(dep IN LISTS ARG_DEPS)
      target_link_libraries(${target} PUBLIC talvex_${dep}_${variant})
    endforeach()
    if(ARG_SYSTEM_LIBS)
      target_link_libraries(${target} PUBLIC ${ARG_SYSTEM_LIBS})
    endif()
    add_dependencies(${target} talvex_idl_${variant})
  endforeach()
endfunction()

function(talvex_add_variant_free_library area sources deps system_libs)
  foreach(source IN LISTS sources)
    get_filename_component(stem ${source} NAME_WLE)
    foreach(file ${source} ${stem}.h)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
        file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${file} names_variant REGEX "TALVEX_SPREADSHEET")
        if(names_variant)
          message(FATAL_ERROR "${file} names the variant: take ${area} out of TALVEX_VARIANT_FREE_AREAS")
        endif()
      endif()
    endforeach()
  endforeach()
  set(shared talvex_${area})
  add_library(${shared} STATIC ${sources})
  target_include_directories(${shared} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${shared} PUBLIC talvex_options ${system_libs})
  foreach(dep IN LISTS deps)
    if(NOT dep IN_LIST TALVEX_VARIANT_FREE_AREAS)
      message(FATAL_ERROR "${area} depends on ${dep}, which is built per variant")
    endif()
    target_link_libraries(${shared} PUBLIC talvex_${dep})
  endforeach()
  foreach(variant IN LISTS TALVEX_VARIANTS)
    set(target talvex_${area}_${variant})
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${shared} talvex_ids_${variant})
    target_include_directories(${target} INTERFACE ${TALVEX_GENERATED_DIR}/${variant})
    if(variant STREQUAL "sheet")
      target_compile_definitions(${target} INTERFACE TALVEX_SPREADSHEET=1)
    endif()
  endforeach()
endfunction()

# talvex_own_runtime_threads(<dll target>): on MinGW, the C++ runtime's once and thread-local calls
# are answered in the DLL itself (server/runtime_threads.cpp), which gives back what they took at
# unload; the posix thread library kept handles and a slot at every load.
function(talvex_own_runtime_threads target)
  if(MINGW)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/server/runtime_threads.cpp)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_options(${target} PRIVATE -Wl,--wrap=pthread_once,--wrap=pthread_key_create,--wrap=pthread_key_delete
                        -Wl,--wrap=pthread_getspecific,--wrap=pthread_setspecific)
  endif()
endfunction()

# Versions: a release (the first three fields, what Windows Installer orders by) per variant, and
# a build number, the fourth field, from TALVEX_BUILD_NUMBER or the variant's own. The host serves
# both variants and carries the later release.
set(TALVEX_RELEASE_url 1.0.6)
set(TALVEX_BUILD_url 1201)
set(TALVEX_RELEASE_sheet 1.0.7)
set(TALVEX_BUILD_sheet 228)
set(TALVEX_RELEASE_bridge 1.0.7)
set(TALVEX_BUILD_bridge 0)
if(NOT TALVEX_BUILD_NUMBER STREQUAL "" AND (NOT TALVEX_BUILD_NUMBER MATCHES "^[0-9]+$" OR TALVEX_BUILD_NUMBER GREATER 65535))
  message(FATAL_ERROR "TALVEX_BUILD_NUMBER must be a number from 0 to 65535, not \"${TALVEX_BUILD_NUMBER}\"")
endif()

# talvex_version(<url|sheet|bridge>) sets TALVEX_VERSION_NUMBERS ("1,0,6,1201") and
# TALVEX_VERSION_TEXT ("1, 0, 6, 1201") for a resource script.
macro(talvex_version part)
  set(_talvex_build ${TALVEX_BUILD_${part}})
  if(NOT TALVEX_BUILD_NUMBER STREQUAL "")
    set(_talvex_build ${TALVEX_BUILD_NUMBER})
  endif()
  string(REPLACE "." "," TALVEX_VERSION_NUMBERS "${TALVEX_RELEASE_${part}}.${_talvex_build}")
  string(REPLACE "," ", " TALVEX_VERSION_TEXT "${TALVEX_VERSION_NUMBERS}")
endmacro()
