# The layering of the tree, kept by the build. Every library of the tree is a
# part: a target made of the sources listed by name, which states the parts it
# links. A part's headers are seen only through the targets that link it: each
# part's headers are laid out under <build>/include/<part>/ with their path in
# the tree (as links to the sources), and only that folder is the part's
# include folder. There is no include folder of the whole tree, so an include
# of a header of a part the including target does not link finds nothing and
# the compiler stops with "No such file or directory" for it. The order of the
# parts is the order of their links; each folder's opening comment says it.
#
#   px_add_part(<target> [INTERFACE] SOURCES <files...>
#               [LINKS <targets...>] [PRIVATE_LINKS <targets...>])
#     A static library of the listed sources (paths relative to the current
#     folder), or with INTERFACE (or without a source file to compile) a
#     library of headers alone. LINKS are also seen by what links <target>:
#     list there every part the part's headers include. PRIVATE_LINKS are
#     seen by the part's sources alone.
#
#   px_expose_headers(<target> <PUBLIC|PRIVATE|INTERFACE> <headers...>)
#     Lays out the headers as above and adds their folder to <target>'s
#     include folders with that scope. Programs and test suites whose own
#     folder holds headers use it (px_add_test_suite() does it for a tests
#     folder's headers).
set(PX_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

function(px_expose_headers target scope)
  set(folder ${PX_INCLUDE_ROOT}/${target})
  foreach(header ${ARGN})
    get_filename_component(header ${header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH tree_path ${CMAKE_SOURCE_DIR} ${header})
    if(NOT EXISTS ${header})
      message(FATAL_ERROR "${target}: no header ${tree_path}")
    endif()
    get_filename_component(link_folder ${folder}/${tree_path} DIRECTORY)
    file(MAKE_DIRECTORY ${link_folder})
    file(CREATE_LINK ${header} ${folder}/${tree_path} SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY ${folder})
  target_include_directories(${target} ${scope} ${folder})
endfunction()

function(px_add_part name)
  cmake_parse_arguments(ARG "INTERFACE" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "px_add_part(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(headers ${ARG_SOURCES})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled EXCLUDE REGEX "\\.h$")
  if(ARG_INTERFACE OR NOT compiled)
    if(ARG_PRIVATE_LINKS)
      message(FATAL_ERROR "px_add_part(${name}): a part of headers alone has no private links")
    endif()
    add_library(${name} INTERFACE)
    target_sources(${name} PRIVATE ${headers})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    px_expose_headers(${name} INTERFACE ${headers})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
    px_expose_headers(${name} PUBLIC ${headers})
  endif()
endfunction()
