# Run by the build for one target (px_check_includes() in PxParts.cmake):
#   cmake -DPX_STAMP=<file> -P PxCheckIncludes.cmake -- <sources...>
# A source compiles from its own folder, and the quoted form of #include
# looks there before any include folder: a header named from there (beside
# the source, or up and across with "..") would be found whatever parts the
# target links. Every quoted include names its header by its path in the
# tree, so that only the include folders of the linked parts can find it.
# Stops at the first source that does otherwise, naming the line; touches
# <file> once all are right.
set(sources)
set(past_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE ${last})
  if(past_separator)
    list(APPEND sources "${CMAKE_ARGV${index}}")
  elseif(CMAKE_ARGV${index} STREQUAL "--")
    set(past_separator TRUE)
  endif()
endforeach()

set(refused)
foreach(source ${sources})
  get_filename_component(folder ${source} DIRECTORY)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    if(header MATCHES "^/" OR header MATCHES "(^|/)\\.\\.(/|$)" OR EXISTS "${folder}/${header}")
      list(APPEND refused "${source}: #include \"${header}\"")
    endif()
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n  " lines)
  message(FATAL_ERROR "These includes name a header from the source's own folder, past the parts the target links; "
                      "name each header by its path in the tree:\n  ${lines}")
endif()
file(TOUCH ${PX_STAMP})
