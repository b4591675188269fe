# The layering of the tree, kept by the build. Every library of the tree is a
# part: a target made of the sources listed by name, which states the parts it
# links. A part's headers are seen only through the targets that link it: each
# part's headers are laid out under <build>/include/<part>/ with their path in
# the tree (as links to the sources), and only that folder is the part's
# include folder. There is no include folder of the whole tree, so an include
# of a header of a part the including target does not link finds nothing and
# the compiler stops with "No such file or directory" for it. The order of the
# parts is the order of their links; each folder's opening comment says it.
# A part links only parts made before it, directly or through any library it
# links: once the tree is read, a link to a part made later fails the
# configure, naming both. A link cycle always holds such a link, so none
# gets through either. And the quoted includes of every target's sources
# name headers by their path in the tree, never from the source's own folder
# (px_check_includes() below), or the build stops before it compiles them.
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
set(PX_CHECK_INCLUDES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/PxCheckIncludes.cmake)

# Has the build check, before it builds `target`, that each quoted include
# of its compiled sources names the header by its path in the tree
# (PxCheckIncludes.cmake): a source's own folder is searched first, and a
# header named from there ("x.h" beside it, "../../y/z.h") would be found
# past the include folders of the parts the target links. Called for every
# target of the tree once it is read, from the top folder.
function(px_check_includes target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_folder ${target} SOURCE_DIR)
  set(compiled)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|cc|c)$" OR source MATCHES "[$<>]")
      continue()
    endif()
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_folder})
    # What the build writes is no source of the tree.
    string(FIND ${source} ${CMAKE_BINARY_DIR}/ in_build)
    if(NOT in_build EQUAL 0)
      list(APPEND compiled ${source})
    endif()
  endforeach()
  if(NOT compiled)
    return()
  endif()
  set(stamp ${CMAKE_BINARY_DIR}/include-checks/${target}.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DPX_STAMP=${stamp} -P ${PX_CHECK_INCLUDES_SCRIPT} -- ${compiled}
    DEPENDS ${compiled} ${PX_CHECK_INCLUDES_SCRIPT}
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(px_check_includes_${target} DEPENDS ${stamp})
  add_dependencies(${target} px_check_includes_${target})
endfunction()

# The targets made in `folder` and the folders under it.
function(px_targets_under folder out)
  get_property(found DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder ${subfolders})
    px_targets_under(${subfolder} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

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

# The libraries a target links as given (a private link of a static library
# is in its interface as $<LINK_ONLY:...>); other generator expressions and
# what is no target of the tree are left out.
function(px_linked_targets target out)
  set(found)
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(items ${target} ${property})
    if(NOT items)
      continue()
    endif()
    foreach(item ${items})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item MATCHES "[$<>]" OR NOT TARGET ${item})
        continue()
      endif()
      get_target_property(imported ${item} IMPORTED)
      if(NOT imported)
        list(APPEND found ${item})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Run once the whole tree is read: every part reaches, through its links and
# the libraries between, only parts made before it.
function(px_check_part_order)
  get_property(parts GLOBAL PROPERTY PX_PARTS)
  set(index 0)
  foreach(part ${parts})
    set(order_${part} ${index})
    math(EXPR index "${index} + 1")
  endforeach()
  foreach(part ${parts})
    # Depth first; `via` is the path from the part to what is looked at.
    px_linked_targets(${part} pending)
    foreach(next ${pending})
      set(via_${next} "${part} -> ${next}")
    endforeach()
    set(seen)
    while(pending)
      list(POP_FRONT pending next)
      if(next IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${next})
      if(DEFINED order_${next} AND NOT order_${next} LESS order_${part})
        # Each such part once; the configure goes on to name the others.
        message(SEND_ERROR "${part} links ${next}, a part made after it (${via_${next}}): "
                           "a part links only parts of the folders before its own")
        break()
      endif()
      px_linked_targets(${next} further)
      foreach(step ${further})
        if(NOT DEFINED via_${step})
          set(via_${step} "${via_${next}} -> ${step}")
        endif()
      endforeach()
      list(APPEND pending ${further})
    endwhile()
    foreach(step ${seen})
      unset(via_${step})
    endforeach()
  endforeach()
endfunction()

# Once the whole tree is read: the order of the parts' links, and the
# includes of every target that compiles.
function(px_check_tree)
  px_check_part_order()
  px_targets_under(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      px_check_includes(${target})
    endif()
  endforeach()
endfunction()

function(px_add_part name)
  cmake_parse_arguments(ARG "INTERFACE" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  get_property(order_checked GLOBAL PROPERTY PX_PART_ORDER_CHECKED)
  if(NOT order_checked)
    set_property(GLOBAL PROPERTY PX_PART_ORDER_CHECKED TRUE)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL px_check_tree)
  endif()
  set_property(GLOBAL APPEND PROPERTY PX_PARTS ${name})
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
